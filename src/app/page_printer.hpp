#pragma once
// What the PDF export needs of the shell: a window's page printed to a file. The shell implements
// it over WebKit's print operation and registers it at start-up (`app.manage<PagePrinter>`);
// tests use a fake.
#include <filesystem>
#include <string_view>

#include "model/error.hpp"

namespace quillo {

class PagePrinter {
public:
  virtual ~PagePrinter() = default;
  // Prints the page shown in window `label` to `path` as PDF (replacing the file there) and
  // answers once the file is written. Waits for the shell: never call it on the main thread.
  virtual Status print_to_pdf(std::string_view label, const std::filesystem::path& path) = 0;
};

}  // namespace quillo
