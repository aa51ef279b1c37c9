#include "config/file_scope.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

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
  // A second name for a file: a link made inside to the database or a file outside would
  // otherwise pass every path check.
  fs::create_hard_link(data / "secret.txt", att / "n1" / "linked.txt");
  fs::create_hard_link(data / "db.sqlite", att / "n1" / "notes.png");
  std::ofstream(att / "n1" / "twice.png") << "t";
  fs::create_hard_link(att / "n1" / "twice.png", att / "n1" / "twice-again.png");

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
      {a + "/n1/linked.txt", false},            // hard link to a file outside
      {a + "/n1/notes.png", false},             // hard link to the database
      {a + "/n1/twice.png", false},             // two names, both inside
      {a + "/n1/twice-again.png", false},
      {"n1/pic.png", false},                    // relative
      {"", false},
      {"/etc/passwd", false},
  };
  for (const auto& c : cases) {
    auto r = resolve_scoped_file(att, c.path);
    EXPECT_EQ(r.ok(), c.ok) << c.path;
  }
  EXPECT_EQ(resolve_scoped_file(att, a + "/inner.png").value(), fs::canonical(att / "n1" / "pic.png"));

  // Opening checks the same, and answers the open file.
  for (const auto& c : cases) EXPECT_EQ(open_scoped_file(att, c.path).ok(), c.ok) << c.path;
  auto file = open_scoped_file(att, a + "/inner.png");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->size(), 3u);
  char buf[8] = {};
  EXPECT_EQ(::read(file->fd(), buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf), "png");
}

}  // namespace
}  // namespace quillo
