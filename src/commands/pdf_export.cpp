/*
 * Turns a requested file name into a finished PDF on disk and answers with its path. The name is
 * checked, the printer and the folder are found, an empty file is made to hold the name, and only
 * then does the printer fill it. If the print fails or leaves the file empty, that placeholder is
 * removed again and the command answers with an error.
 */
#include "commands/pdf_export.hpp"

#include <cstdlib>

#include "app/page_printer.hpp"
#include "commands/new_file.hpp"
#include "commands/page_helpers.hpp"
#include "ipc/args_reader.hpp"
#include "ipc/table.hpp"
#include "log/log.hpp"
#include "model/utf8.hpp"

namespace quillo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPdfExportTarget = "quillo_lib::commands::pdf_export";
constexpr int kMaxNumbered = 10'000;

// Setting bit 0x20 folds ASCII capitals to small letters, so "report.PDF" passes and gets no
// second suffix.
bool ends_with_pdf(std::string_view name) {
  if (name.size() < 4) return false;
  auto ext = name.substr(name.size() - 4);
  return ext[0] == '.' && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'f';
}

}  // namespace

struct PrintPdfArgs {
  std::string filename;
};
QUILLO_DESCRIBE_CALL(PrintPdfArgs, QUILLO_ARG(PrintPdfArgs, filename, "filename"));

Result<Json> print_page_to_pdf(CallContext& ctx, const Json& args) {
  auto filename = read_call_args<PrintPdfArgs>(ctx, args).filename;
  if (!plain_file_name(filename)) return AppError::bad_input("invalid filename: " + utf8::echo(filename));
  if (!ends_with_pdf(filename)) filename += ".pdf";
  auto printer = ctx.app.state<PagePrinter>();
  if (!printer) return AppError::unsupported("printing is not available");

  auto chosen = ctx.app.state<PdfExportFolder>();
  // The temporary home string lives until the end of this full expression, so its c_str() must not
  // be kept in a variable of its own.
  fs::path dir = chosen ? chosen->path : user_download_dir(home_folder().c_str(), std::getenv("XDG_CONFIG_HOME"));
  if (dir.empty()) return AppError::unsupported("no download folder: the home folder is unknown");
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return AppError::io(ec.message());

  // The name is taken at once, so that two exports in the same second never share a file.
  fs::path path;
  for (int n = 0; n < kMaxNumbered && path.empty(); ++n) {
    fs::path candidate = dir / numbered_name(filename, n);
    // A false answer moves on to the next number: when report.pdf is taken, n = 1 tries "report
    // (1).pdf". An error ends the command at once.
    if (QTRY(write_new_file(candidate, ""))) path = candidate;
  }
  if (path.empty()) return AppError::io("no free file name in the download folder");

  if (auto printed = printer->print_to_pdf(ctx.window, path); !printed.ok()) {
    fs::remove(path, ec);
    log::warn(kPdfExportTarget, "PDF export failed", {{"error", printed.error().to_string()}});
    return std::move(printed).error();
  }
  // On failure file_size returns the largest value, not 0, so ec has to be tested as well.
  if (fs::file_size(path, ec) == 0 || ec) {
    fs::remove(path, ec);
    return AppError::io("the printed file is empty");
  }
  log::info(kPdfExportTarget, "page printed to PDF", {{"path", path.string()}});
  return Json(path.string());
}

void register_pdf_export_commands(CommandTable& table) {
  // Printing waits on the main thread's print job: off the command pool.
  table.add("print_page_to_pdf", RunMode::Blocking, print_page_to_pdf).takes<PrintPdfArgs>().answers<std::string>();
}

}  // namespace quillo
