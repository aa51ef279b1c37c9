/*
 * These tests run print_page_to_pdf through the command harness with a fake printer in place of
 * the shell's, and call the naming and folder lookup helpers directly. The fixture registers the
 * printer and an export folder in the app, the command picks a name in that folder, and the
 * printer writes to the path it is given. The tests then compare the returned path, the printer's
 * records and what is left on disk. The fake's flags must be set before the command runs, because
 * print_to_pdf reads them during the call.
 */
#include "commands/page_helpers.hpp"
#include "commands/pdf_export.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/page_printer.hpp"
#include "command_harness.hpp"
#include "runtime/runtime.hpp"

namespace quillo {
namespace {

using testing::read_file;

namespace fs = std::filesystem;
using testing::CommandHarness;
using testing::TempDir;

// Writes a small PDF where it is told to, as the shell's printer would; or fails.
class FakePrinter final : public PagePrinter {
public:
  // The lock is here because the call is expected on a thread other than the command workers. The
  // tests read the records without it, after the command has answered.
  Status print_to_pdf(std::string_view label, const fs::path& path) override {
    std::lock_guard lock(mu);
    labels.emplace_back(label);
    // Sticky: one call on a worker thread leaves this false for the rest of the test, even if
    // later calls run elsewhere.
    off_command_pool = off_command_pool && !runtime::on_worker_thread();
    existed_before = fs::exists(path);
    if (fail) return AppError::io("printing failed: no paper");
    // With write_nothing the file is still created, at zero bytes, and success is returned. The
    // command has to notice the empty file by itself.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << (write_nothing ? "" : "%PDF-1.4\n%%EOF\n");
    return {};
  }

  std::mutex mu;
  std::vector<std::string> labels;
  bool off_command_pool = true;
  bool existed_before = false;
  bool fail = false;
  bool write_nothing = false;
};


class PdfExport : public ::testing::Test {
protected:
  void SetUp() override {
    h.app().manage<PagePrinter>(printer);
    // The folder is registered but not created here, so a test can start with no folder at all.
    h.app().manage<PdfExportFolder>(std::make_shared<PdfExportFolder>(PdfExportFolder{folder()}));
  }
  fs::path folder() const { return h.dir() / "Downloads"; }
  // A missing folder counts as empty, because directory_iterator would throw on it. Sorting is
  // needed since directory order is unspecified.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    if (fs::exists(folder()))
      for (const auto& e : fs::directory_iterator(folder())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  CommandHarness h;
  std::shared_ptr<FakePrinter> printer = std::make_shared<FakePrinter>();
};

TEST_F(PdfExport, PrintsTheCallersPageIntoTheFolderUnderAFreeName) {
  Json first = h.ok("print_page_to_pdf", {{"filename", "Quillo Stats 2025-01-02.pdf"}});
  Json second = h.ok("print_page_to_pdf", {{"filename", "Quillo Stats 2025-01-02.pdf"}});
  // This name has no extension. It still becomes "... (2).pdf", so the extension is added before a
  // free name is looked for.
  Json third = h.ok("print_page_to_pdf", {{"filename", "Quillo Stats 2025-01-02"}});
  EXPECT_EQ(first, (folder() / "Quillo Stats 2025-01-02.pdf").string());
  EXPECT_EQ(second, (folder() / "Quillo Stats 2025-01-02 (1).pdf").string());
  EXPECT_EQ(third, (folder() / "Quillo Stats 2025-01-02 (2).pdf").string());
  EXPECT_EQ(read_file(first.get<std::string>()), "%PDF-1.4\n%%EOF\n");
  EXPECT_EQ(printer->labels, (std::vector<std::string>{"main", "main", "main"}));
  // The name is taken before printing starts, and the wait is not on a command worker.
  EXPECT_TRUE(printer->existed_before);
  EXPECT_TRUE(printer->off_command_pool);
}

TEST_F(PdfExport, RefusesNamesThatAreNotPlainFileNames) {
  for (const char* name : {"", ".", "..", "../escape.pdf", "a/b.pdf", "a\\b.pdf"}) {
    Json wire = h.err("print_page_to_pdf", {{"filename", name}});
    EXPECT_EQ(wire["kind"], "bad_input") << name;
  }
  // The length is passed because a plain C string would end at the NUL and send the acceptable
  // name "a".
  Json nul = h.err("print_page_to_pdf", {{"filename", std::string("a\0b.pdf", 7)}});
  EXPECT_EQ(nul["kind"], "bad_input");
  // The refusal comes before the printer is called and before any name is taken in the folder.
  EXPECT_TRUE(printer->labels.empty());
  EXPECT_TRUE(files().empty());
}

TEST_F(PdfExport, AFailedOrEmptyPrintLeavesNoFileBehind) {
  // The fake returns before it opens the file, so what must be removed here is the file the
  // command made to hold the name.
  printer->fail = true;
  Json wire = h.err("print_page_to_pdf", {{"filename", "r.pdf"}});
  EXPECT_EQ(wire["kind"], "io");
  EXPECT_NE(wire["message"].get<std::string>().find("no paper"), std::string::npos);
  EXPECT_TRUE(files().empty());

  printer->fail = false;
  // The printer now reports success, yet a zero-byte result is answered as an io error and its
  // file removed.
  printer->write_nothing = true;
  EXPECT_EQ(h.err("print_page_to_pdf", {{"filename", "r.pdf"}})["kind"], "io");
  EXPECT_TRUE(files().empty());
}

// This test skips the fixture, so no PagePrinter is registered in the app.
TEST(PdfExportWithoutShell, AnswersAnErrorWithoutAPrinter) {
  CommandHarness h;
  EXPECT_EQ(h.err("print_page_to_pdf", {{"filename", "r.pdf"}}),
            (Json{{"kind", "unsupported"}, {"message", "unsupported: printing is not available"}}));
}

TEST(PdfExportNames, NumberedBeforeTheExtension) {
  EXPECT_EQ(numbered_name("r.pdf", 0), "r.pdf");
  EXPECT_EQ(numbered_name("r.pdf", 3), "r (3).pdf");
  EXPECT_EQ(numbered_name(".pdf", 1), ".pdf (1)");
  EXPECT_EQ(numbered_name("a.b.pdf", 1), "a.b (1).pdf");
}

TEST(PdfExportFolderLookup, FollowsTheUserDirsFile) {
  TempDir tmp;
  fs::path home = tmp.path() / "home";
  fs::path config = tmp.path() / "config";
  fs::create_directories(config);
  auto with = [&](const std::string& text) {
    // Truncating replaces the previous case's text, so each expectation depends on its own line
    // alone.
    std::ofstream(config / "user-dirs.dirs", std::ios::trunc) << text;
    return user_download_dir(home.c_str(), config.c_str());
  };
  // $HOME stands for the home argument, which here is a temporary directory.
  EXPECT_EQ(with("XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"), home / "Téléchargements");
  EXPECT_EQ(with("# comment\n  XDG_DOWNLOAD_DIR=\"/srv/dl\"\n"), fs::path("/srv/dl"));
  EXPECT_EQ(with("XDG_DOWNLOAD_DIR=\"$HOME\"\n"), home);
  // A relative value is not used. It falls back to Downloads under home, as do a missing key and a
  // missing file.
  EXPECT_EQ(with("XDG_DOWNLOAD_DIR=\"relative\"\n"), home / "Downloads");
  EXPECT_EQ(with("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"), home / "Downloads");
  fs::remove(config / "user-dirs.dirs");
  EXPECT_EQ(user_download_dir(home.c_str(), config.c_str()), home / "Downloads");
  // With neither a home nor a config directory there is nothing to build on, and the result is an
  // empty path.
  EXPECT_EQ(user_download_dir("", nullptr), fs::path());
}

}  // namespace
}  // namespace quillo
