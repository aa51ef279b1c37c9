/*
 * Runs the attachment commands against a real folder and database and checks that files,
 * thumbnails and `note_attachments` rows stay in step. An upload writes a file under `attachments`
 * and a row; for an image it also writes `thumbnails/<id>.png`, which `list_note_thumbnails` later
 * hands out. Deleting an attachment, its note or its project takes the files away again, and a
 * sweep collects old files that no row names. Rows are stamped by the harness clock, which tests
 * advance to fix the order, while the sweep compares file times with the system clock.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <iterator>
#include <set>
#include <tuple>

#include "commands/note_attachments.hpp"
#include "commands/task_fixture.hpp"
#include "media/thumbnails.hpp"
#include "test_support.hpp"

namespace quillo::testing {
namespace {

namespace fs = std::filesystem;


// A real image of the given size and format ("png" or "jpeg"), encoded by gdk-pixbuf.
std::vector<std::uint8_t> image_bytes(int width, int height, const char* format) {
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // The colour is given as red, green, blue and alpha; the last byte has no effect here because
  // the image has no alpha channel.
  gdk_pixbuf_fill(pb, 0x3366ccff);
  gchar* buf = nullptr;
  gsize size = 0;
  gboolean saved = gdk_pixbuf_save_to_buffer(pb, &buf, &size, format, nullptr, nullptr);
  g_object_unref(pb);
  EXPECT_TRUE(saved);
  // Copies the bytes out before the buffer, which belongs to GLib, is freed.
  std::vector<std::uint8_t> out(buf, buf + size);
  g_free(buf);
  return out;
}

// Reads the size from the file's header without decoding the picture.
std::pair<int, int> image_size(const std::string& path) {
  int w = 0, h = 0;
  gdk_pixbuf_get_file_info(path.c_str(), &w, &h);
  return {w, h};
}

class AttachmentCommands : public TaskCommands {
protected:
  // The note is put inside `project`, so that a later test can delete the project and see the
  // note's files go with it.
  void SetUp() override {
    TaskCommands::SetUp();
    note = h.ok("create_note", {{"input", {{"title", "n"}, {"project_id", project}}}})["id"];
  }
  // An empty `on` stands for the fixture's own note. The bytes travel as a JSON array of numbers,
  // the form the command takes.
  Json upload(const std::string& name, std::vector<std::uint8_t> data = {'h', 'i'}, std::string on = "") {
    return h.ok("upload_attachment", {{"noteId", on.empty() ? note : on}, {"filename", name}, {"data", data}});
  }
  fs::path folder() { return h.dir() / "attachments"; }
  // Looks at the folder itself and not below it, so thumbnails are left out. If the folder does
  // not exist yet, the error code keeps the iterator from throwing and the list is empty. Sorted
  // because directory order is not defined.
  std::vector<std::string> stored_names() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder(), ec))
      if (e.is_regular_file()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string note;
};

// A stored name is a 36-character prefix, an underscore and the cleaned name. Each character
// outside the plain set becomes one underscore, counted by character and not by byte: "résumé.txt"
// gives "r_sum_.txt". Slashes are replaced but dots kept, so "../../x.png" becomes the single name
// ".._.._x.png". The type follows the last extension in any case, and an unknown or absent
// extension gives application/octet-stream.
TEST_F(AttachmentCommands, StoresCleanedNamesInsideTheFolder) {
  struct Case {
    std::string name, stored_suffix, mime;
  } cases[] = {
      {"Photo.JPG", "_Photo.JPG", "image/jpeg"},
      {"my report (v2).pdf", "_my_report__v2_.pdf", "application/pdf"},
      {"r\u00e9sum\u00e9.txt", "_r_sum_.txt", "text/plain"},
      {"../../x.png", "_.._.._x.png", "image/png"},
      {"/etc/passwd", "__etc_passwd", "application/octet-stream"},
      {"notes.md", "_notes.md", "text/plain"},
      {"archive.tar.gz", "_archive.tar.gz", "application/octet-stream"},
      {"README", "_README", "application/octet-stream"},
      {"pic.WebP", "_pic.WebP", "image/webp"},
      {"x.jpeg", "_x.jpeg", "image/jpeg"},
      {"x.gif", "_x.gif", "image/gif"},
      {"x.svg", "_x.svg", "image/svg+xml"},
      {"", "_", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    Json a = upload(c.name, {1, 2, 255});
    fs::path path = a["file_path"].get<std::string>();
    EXPECT_EQ(path.parent_path(), folder()) << c.name;
    std::string stored = path.filename().string();
    // Must hold before the substr(36) calls, which throw on a name shorter than the prefix.
    ASSERT_EQ(stored.size(), 36 + c.stored_suffix.size()) << c.name;
    EXPECT_EQ(stored.substr(36), c.stored_suffix) << c.name;
    // The prefix is an id of its own, so the row's id cannot be read off the file name.
    EXPECT_NE(stored.substr(0, 36), a["id"]) << c.name;
    // The record keeps the name as it was given; cleaning affects the stored file alone.
    EXPECT_EQ(a["filename"], c.name);
    EXPECT_EQ(a["mime_type"], c.mime) << c.name;
    EXPECT_EQ(a["size_bytes"], 3);
    EXPECT_EQ(read_file(path), std::string("\x01\x02\xff", 3));
  }
  std::vector<std::string> keys;
  Json record = upload("k.txt");
  for (auto& [k, v] : record.items()) keys.push_back(k);
  // Pins the order of the keys as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "note_id", "filename", "mime_type", "size_bytes", "file_path",
                                            "created_at"}));
  // An upload without bytes is valid and gives a file of size 0.
  EXPECT_EQ(upload("empty.bin", {})["size_bytes"], 0);
}

TEST_F(AttachmentCommands, RefusedUploadsLeaveNoFileAndNoRow) {
  EXPECT_EQ(h.err("upload_attachment", {{"noteId", "no-such-note"}, {"filename", "a.txt"}, {"data", {1}}}),
            (Json{{"kind", "not_found"}, {"message", "not found"}}));
  // The name is fine as an argument but longer than the file system allows, so the upload fails
  // while writing, with kind "io". The count at the end shows that no row stays behind.
  EXPECT_EQ(h.err("upload_attachment", {{"noteId", note}, {"filename", std::string(300, 'x')}, {"data", {1}}})["kind"],
            "io");
  // Data must be an array of whole numbers from 0 to 255. Base64 text, 256, a fraction, a negative
  // number and null fail as arguments, so the error is a plain string.
  for (Json bad : {Json("aGk="), Json{1, 256}, Json{1.5}, Json{-1}, Json(nullptr)})
    EXPECT_TRUE(h.err("upload_attachment", {{"noteId", note}, {"filename", "a"}, {"data", bad}}).is_string()) << bad;

  // Replaces the limits held by the app, so that the edge can be tested with a few bytes: 4 are
  // accepted and 5 refused.
  h.app().manage(std::make_shared<AttachmentLimits>(AttachmentLimits{4}));
  EXPECT_EQ(upload("four", {1, 2, 3, 4})["size_bytes"], 4);
  EXPECT_EQ(h.err("upload_attachment", {{"noteId", note}, {"filename", "five"}, {"data", {1, 2, 3, 4, 5}}}),
            Json({{"kind", "bad_input"}, {"message", "bad input: attachment larger than 4 bytes"}}));
  h.app().manage(std::make_shared<AttachmentLimits>());
  EXPECT_EQ(AttachmentLimits{}.max_bytes, 25 * 1024 * 1024);
  // The one file and the one row are those of "four", the sole upload that succeeded.
  EXPECT_EQ(stored_names().size(), 1u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_attachments"), 1);
}

TEST_F(AttachmentCommands, ListGetAndDelete) {
  EXPECT_EQ(h.ok("list_attachments", {{"noteId", note}}), Json::array());
  // An unknown note gives an empty list rather than the not_found that get and delete answer for
  // an unknown attachment.
  EXPECT_EQ(h.ok("list_attachments", {{"noteId", "nobody"}}), Json::array());
  Json first = upload("a.txt");
  // Gives the second upload a later created_at, which is what puts it second in the list.
  h.clock().advance(std::chrono::seconds(1));
  Json second = upload("a.txt");
  Json list = h.ok("list_attachments", {{"noteId", note}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], first);
  EXPECT_EQ(list[1], second);
  // The same name uploaded twice to one note gives two files, told apart by their prefixes.
  EXPECT_NE(first["file_path"], second["file_path"]);
  EXPECT_EQ(h.ok("get_attachment", {{"id", second["id"]}}), second);
  EXPECT_EQ(h.err("get_attachment", {{"id", "nope"}}), kNotFound);
  EXPECT_EQ(h.err("delete_attachment", {{"id", "nope"}}), kNotFound);

  EXPECT_TRUE(h.ok("delete_attachment", {{"id", first["id"]}}).is_null());
  EXPECT_FALSE(fs::exists(first["file_path"].get<std::string>()));
  fs::remove(second["file_path"].get<std::string>());  // gone by hand: the row still goes
  EXPECT_TRUE(h.ok("delete_attachment", {{"id", second["id"]}}).is_null());
  EXPECT_EQ(h.ok("list_attachments", {{"noteId", note}}), Json::array());
  // The single event comes from the note made in SetUp: uploading and deleting attachments
  // announce nothing.
  EXPECT_EQ(h.events().names(), std::vector<std::string>{"note:created"});
}

// The rows are written by SQL because an upload would not produce such paths. They lead out of the
// folder in three ways: directly, through a symbolic link that lies inside it, and through "..".
// In each case the delete succeeds and the row goes, while the file outside keeps its text.
TEST_F(AttachmentCommands, DeletingNeverTouchesFilesOutsideTheFolder) {
  fs::path outside = h.dir() / "precious.txt";
  std::ofstream(outside) << "keep me";
  // No upload has run in this test, so the folder has to be made before the link can be placed in
  // it.
  fs::create_directories(folder());
  fs::path link = folder() / "link.txt";
  fs::create_symlink(outside, link);
  int n = 0;
  for (const fs::path& p : {outside, link, folder() / ".." / "precious.txt"}) {
    std::string id = "row" + std::to_string(n++);
    exec("INSERT INTO note_attachments (id, note_id, filename, mime_type, size_bytes, file_path, created_at) VALUES ('" +
         id + "','" + note + "','p','text/plain',7,'" + p.string() + "','2025-01-01T00:00:00+00:00')");
    EXPECT_TRUE(h.ok("delete_attachment", {{"id", id}}).is_null()) << p;
    EXPECT_EQ(read_file(outside), "keep me") << p;
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_attachments"), 0);
}

TEST_F(AttachmentCommands, DeletingANoteOrProjectRemovesItsFiles) {
  // This note belongs to no project, so its attachment must survive both the note's and the
  // project's deletion.
  Json kept_note = h.ok("create_note", {{"input", {{"title", "global"}}}});
  Json kept = upload("kept.png", image_bytes(10, 10, "png"), kept_note["id"]);
  Json a = upload("a.png", image_bytes(300, 300, "png"));
  h.ok("delete_note", {{"id", note}});
  EXPECT_FALSE(fs::exists(a["file_path"].get<std::string>()));
  EXPECT_FALSE(fs::exists(folder() / "thumbnails" / (a["id"].get<std::string>() + ".png")));
  EXPECT_TRUE(fs::exists(kept["file_path"].get<std::string>()));

  std::string other = h.ok("create_note", {{"input", {{"title", "m"}, {"project_id", project}}}})["id"];
  Json b = upload("b.txt", {1}, other);
  // Deletes the project without touching `other` first: files of the notes inside must go as well,
  // not just the rows.
  h.ok("delete_project", {{"id", project}});
  EXPECT_FALSE(fs::exists(b["file_path"].get<std::string>()));
  EXPECT_TRUE(fs::exists(kept["file_path"].get<std::string>()));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM note_attachments"), 1);
}

// ---------------------------------------------------------------- thumbnails

TEST_F(AttachmentCommands, ThumbnailsAreTheFirstImageOfEachNote) {
  // The pdf is older but no image, and the jpeg is an image but younger, so b.png is the one to be
  // shown.
  EXPECT_EQ(h.ok("list_note_thumbnails", {{"noteIds", Json::array()}}), Json::array());
  upload("a.pdf");
  h.clock().advance(std::chrono::seconds(1));
  Json b = upload("b.png", image_bytes(400, 200, "png"));
  h.clock().advance(std::chrono::seconds(1));
  upload("c.jpg", image_bytes(50, 50, "jpeg"));

  std::string thumb = (folder() / "thumbnails" / (b["id"].get<std::string>() + ".png")).string();
  // The thumbnail is there before any listing is asked for, so the upload made it. 400 by 200 is
  // scaled to the full width and half the height.
  EXPECT_EQ(image_size(thumb), (std::pair{kThumbnailSize, kThumbnailSize / 2}));
  // A note named twice is answered once, and an unknown id is left out.
  Json pairs = h.ok("list_note_thumbnails", {{"noteIds", {note, note, "nobody"}}});
  EXPECT_EQ(pairs, Json::array({Json::array({note, thumb})}));

  std::string plain = h.ok("create_note", {{"input", {{"title", "p"}}}})["id"];
  upload("only.txt", {1}, plain);
  std::string fake = h.ok("create_note", {{"input", {{"title", "f"}}}})["id"];
  // The name makes this an image by type, but its bytes cannot be decoded, so no thumbnail exists
  // and the listing falls back to the stored file's own path. The note with just a text file gives
  // no pair.
  Json not_an_image = upload("fake.png", {'n', 'o', 'p', 'e'}, fake);
  EXPECT_EQ(h.ok("list_note_thumbnails", {{"noteIds", {plain, fake}}}),
            Json::array({Json::array({fake, not_an_image["file_path"]})}));
}

TEST_F(AttachmentCommands, ThumbnailsTakeMoreIdsThanAStatementHasParameters) {
  upload("b.png", image_bytes(40, 20, "png"));
  std::vector<std::string> ids;
  for (int i = 0; i < 40000; ++i) ids.push_back("n" + std::to_string(i));
  // Placed last, so the answer is right only if ids beyond SQLite's default limit of 32766
  // parameters are looked up too.
  ids.push_back(note);
  Json pairs = h.ok("list_note_thumbnails", {{"noteIds", ids}});
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0][0], note);
}

TEST_F(AttachmentCommands, AttachmentsOfTheFirstInstantAllCount) {
  // The clock is not advanced between the uploads. Attachments that share the first image's
  // created_at are returned with it, here even a text file, so one note can give several pairs.
  Json img = upload("x.png", image_bytes(4, 4, "png"));
  Json doc = upload("y.txt");  // same created_at as the first image
  Json pairs = h.ok("list_note_thumbnails", {{"noteIds", {note}}});
  ASSERT_EQ(pairs.size(), 2u);
  std::set<std::string> paths;
  for (const auto& p : pairs) paths.insert(p[1].get<std::string>());
  EXPECT_TRUE(paths.count(doc["file_path"]));
  (void)img;
}

// What a kill in the middle of an upload leaves: a file no row names. The start-up sweep takes
// those older than a day and nothing else.
TEST_F(AttachmentCommands, SweepRemovesOnlyOldFilesNoRowNames) {
  Json kept = upload("kept.png", image_bytes(40, 40, "png"));
  std::string kept_path = kept["file_path"];
  fs::path kept_thumb = folder() / "thumbnails" / (kept["id"].get<std::string>() + ".png");
  ASSERT_TRUE(fs::exists(kept_thumb));
  // The system clock and not the harness's, because the files carry real write times.
  auto now = std::chrono::system_clock::now();
  // Moves the write time back from the value the file system just gave, which avoids converting
  // between the file clock and the system clock.
  auto make = [&](const fs::path& p, std::chrono::hours age) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    fs::last_write_time(p, fs::last_write_time(p) - age);
  };
  // Both are aged well past a day, so it is the row naming them, not their age, that must save
  // them.
  fs::last_write_time(kept_path, fs::last_write_time(kept_path) - std::chrono::hours(72));
  fs::last_write_time(kept_thumb, fs::last_write_time(kept_thumb) - std::chrono::hours(72));
  struct Case {
    fs::path path;
    std::chrono::hours age;
    bool stays;
  };
  // A file goes when it is over a day old, is named by no row and lies where uploads put files.
  // The 25-hour pdf and the 48-hour png go. Young files stay, as do an old file in `thumbnails`
  // that is no png and one in a subfolder the app does not use.
  std::vector<Case> cases = {
      {folder() / "0198aaaa-0000-7000-8000-000000000001_cut-short.pdf", std::chrono::hours(25), false},
      {folder() / "0198aaaa-0000-7000-8000-000000000002_uploading.pdf", std::chrono::hours(2), true},
      {folder() / "thumbnails" / "0198aaaa-0000-7000-8000-000000000003.png", std::chrono::hours(48), false},
      {folder() / "thumbnails" / "fresh.png", std::chrono::hours(1), true},
      {folder() / "thumbnails" / "notes.txt", std::chrono::hours(48), true},
      {folder() / "inner" / "old.bin", std::chrono::hours(48), true},
  };
  for (const auto& c : cases) make(c.path, c.age);

  EXPECT_EQ(sweep_unnamed_attachment_files(h.app(), now), 2u);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(c.path), c.stays) << c.path;
  EXPECT_TRUE(fs::exists(kept_path));
  EXPECT_TRUE(fs::exists(kept_thumb));
  EXPECT_EQ(h.ok("get_attachment", {{"id", kept["id"]}})["file_path"], kept_path);
  // Nothing is left to take.
  EXPECT_EQ(sweep_unnamed_attachment_files(h.app(), now), 0u);
}

TEST(Thumbnails, RefusesWhatIsNotAnAllowedImage) {
  TempDir dir;
  // Has an image's extension, so it is the content that must be refused.
  fs::path text = dir.path() / "a.png";
  std::ofstream(text) << "plain text";
  EXPECT_FALSE(write_thumbnail(text, dir.path() / "t" / "a.png").ok());
  // A format gdk-pixbuf reads but that no attachment type names.
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 8, 8);
  gdk_pixbuf_fill(pb, 0);
  ASSERT_TRUE(gdk_pixbuf_save(pb, (dir.path() / "b.bmp").c_str(), "bmp", nullptr, nullptr));
  g_object_unref(pb);
  EXPECT_FALSE(write_thumbnail(dir.path() / "b.bmp", dir.path() / "t" / "b.png").ok());
  // A refused source leaves no target file behind.
  EXPECT_FALSE(fs::exists(dir.path() / "t" / "b.png"));
  // The longer side is brought down to 128: 200 by 600 becomes 200 * 128 / 600 = 42.7 wide, hence
  // 43 give or take one for rounding.
  for (auto [w, h, want_w, want_h] : {std::tuple{200, 600, 43, 128}, std::tuple{20, 60, 20, 60}}) {
    auto bytes = image_bytes(w, h, "png");
    fs::path source = dir.path() / ("i" + std::to_string(w) + ".png");
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before it is read.
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    fs::path target = dir.path() / "t" / source.filename();
    // The test does not create the folder "t"; write_thumbnail has to make it.
    ASSERT_TRUE(write_thumbnail(source, target).ok());
    auto [got_w, got_h] = image_size(target.string());
    EXPECT_NEAR(got_w, want_w, 1) << w;  // small images are kept at their own size
    EXPECT_EQ(got_h, want_h) << w;
  }
}

}  // namespace
}  // namespace quillo::testing
