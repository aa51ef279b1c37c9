#include "config/file_scope.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

namespace quillo {
namespace {

namespace fs = std::filesystem;

TEST(FileScope, ServesOnlyRegularFilesInsideTheFolder) {
  testing::TempDir tmp;
  fs::path data = tmp.path() / "data";
  fs::path att = data / "attachments";
  fs::create_directories(att / "n1");
  std::ofstream(att / "n1" / "pic.png") << "png";
  std::ofstream(data / "db.sqlite") << "db";
  std::ofstream(data / "secret.txt") << "s";
  std::ofstream(att / "db.sqlite-wal") << "w";
  fs::create_directories(tmp.path() / "attachments-evil");
  std::ofstream(tmp.path() / "attachments-evil" / "x.png") << "x";
  fs::create_symlink(data / "secret.txt", att / "escape.txt");
  fs::create_symlink(data, att / "up");
  fs::create_symlink(att / "n1" / "pic.png", att / "inner.png");

  const std::string a = att.string();
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {a + "/n1/pic.png", true},
      {a + "/inner.png", true},                 // a symlink that stays inside
      {a + "/n1/../n1/pic.png", true},
      {a + "/escape.txt", false},               // symlink out
      {a + "/up/db.sqlite", false},             // through a linked folder to the database
      {a + "/../db.sqlite", false},
      {a + "/../secret.txt", false},
      {data.string() + "/db.sqlite", false},
      {a + "/db.sqlite-wal", false},
      {tmp.path().string() + "/attachments-evil/x.png", false},  // shares the folder's name as a prefix
      {a, false},                               // the folder itself
      {a + "/n1", false},                       // a folder
      {a + "/missing.png", false},
      {"n1/pic.png", false},                    // relative
      {"", false},
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) {
    auto r = resolve_scoped_file(att, c.path);
    EXPECT_EQ(r.ok(), c.ok) << c.path;
  }
  EXPECT_EQ(resolve_scoped_file(att, a + "/inner.png").value(), fs::canonical(att / "n1" / "pic.png"));
}

}  // namespace
}  // namespace quillo
