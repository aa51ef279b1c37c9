// The PDF export's printing: a page window's view through WebKit's print operation, without a
// dialog, to GTK's own print-to-file printer. Everything GTK and WebKit runs on the main thread;
// the caller (a blocking-pool thread) waits for the outcome.
#include <gtk/gtkunixprint.h>

#include <chrono>
#include <future>
#include <mutex>

#include "log/log.hpp"
#include "shell/desktop.hpp"
#include "shell/shell.hpp"

namespace quillo::shell {

namespace {

constexpr auto kPrintTimeout = std::chrono::seconds(60);

// One export, shared by the waiting caller and the main thread's callbacks; settled once.
struct PrintJob {
  Shell* shell = nullptr;
  std::string label;
  std::string uri;
  std::string printer;
  std::promise<Status> done;
  std::once_flag settled;

  void settle(Status outcome) {
    std::call_once(settled, [&] { done.set_value(std::move(outcome)); });
  }
};

using JobRef = std::shared_ptr<PrintJob>;

JobRef& job_of(gpointer data) { return *static_cast<JobRef*>(data); }
void free_job_ref(gpointer data) { delete static_cast<JobRef*>(data); }

// The file backend's printer, whatever the locale calls it.
gboolean on_printer(GtkPrinter* printer, gpointer data) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  if (!backend || std::string_view(G_OBJECT_TYPE_NAME(backend)) != "GtkPrintBackendFile") return FALSE;
  job_of(data)->printer = gtk_printer_get_name(printer);
  return TRUE;
}

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  job_of(data)->settle(AppError::io(std::string("printing failed: ") + (error && error->message ? error->message : "unknown")));
}

// Ends every operation, after "failed" too; the emission holds its own reference meanwhile.
void on_finished(WebKitPrintOperation* op, gpointer data) {
  job_of(data)->settle({});
  g_object_unref(op);
}

void start_print(const JobRef& job) {
  PageWindow* page = job->shell->page(job->label);
  if (!page || !page->view) {
    job->settle(AppError::internal("no page to print in window " + job->label));
    return;
  }
  if (job->printer.empty()) {
    job->settle(AppError::unsupported("saving as PDF needs the desktop's print-to-file printer, which this system does not have"));
    return;
  }
  g_autoptr(GtkPrintSettings) settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, job->printer.c_str());
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, job->uri.c_str());
  WebKitPrintOperation* op = webkit_print_operation_new(page->view);
  webkit_print_operation_set_print_settings(op, settings);
  g_signal_connect_data(op, "failed", G_CALLBACK(on_failed), new JobRef(job), [](gpointer d, GClosure*) { free_job_ref(d); },
                        GConnectFlags(0));
  g_signal_connect_data(op, "finished", G_CALLBACK(on_finished), new JobRef(job), [](gpointer d, GClosure*) { free_job_ref(d); },
                        GConnectFlags(0));
  webkit_print_operation_print(op);
}

// Called once the printer search has ended (found or not); the page is printed from here.
void on_printers_listed(gpointer data) {
  JobRef job = job_of(data);
  free_job_ref(data);
  start_print(job);
}

class GtkPagePrinter final : public PagePrinter {
public:
  explicit GtkPagePrinter(Shell& shell) : shell_(shell) {}

  Status print_to_pdf(std::string_view label, const std::filesystem::path& path) override {
    if (g_main_context_is_owner(g_main_context_default()))
      return AppError::internal("printing was asked for on the main thread");
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return AppError::bad_input("the file's path cannot be written as an address");
    auto job = std::make_shared<PrintJob>();
    job->shell = &shell_;
    job->label = std::string(label);
    job->uri = uri;
    auto outcome = job->done.get_future();
    // The search reports printers from the main loop and ends with on_printers_listed.
    post_to_main([job] { gtk_enumerate_printers(on_printer, new JobRef(job), on_printers_listed, FALSE); });
    if (outcome.wait_for(kPrintTimeout) != std::future_status::ready)
      return AppError::internal("printing did not finish in time");
    return outcome.get();
  }

private:
  Shell& shell_;
};

}  // namespace

std::shared_ptr<PagePrinter> make_page_printer(Shell& shell) { return std::make_shared<GtkPagePrinter>(shell); }

}  // namespace quillo::shell
