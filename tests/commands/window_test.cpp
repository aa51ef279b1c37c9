#include "commands/window.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "app/page_zoom.hpp"
#include "app/window_fit.hpp"
#include "app/window_ops.hpp"
#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/window_fakes.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;

using testing::FakeOps;
using testing::FakeWindow;

class WindowCommands : public ::testing::Test {
protected:
  WindowCommands() { h.app().manage<WindowOps>(ops); }

  FakeWindow& win() { return *ops->main; }
  std::optional<std::string> saved(std::string_view key) {
    auto r = settings_get(h.app().db, key);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : std::nullopt;
  }
  void save(std::string_view key, std::string_view value) { ASSERT_TRUE(settings_set(h.app().db, key, value).ok()); }
  std::vector<std::string> mode_events() {
    std::vector<std::string> out;
    for (const auto& e : h.events().events())
      if (e.name == "window:mode") out.push_back(e.json().get<std::string>());
    return out;
  }

  CommandHarness h;
  std::shared_ptr<FakeOps> ops = std::make_shared<FakeOps>();
};

TEST(GeometryText, ShortestExactDecimalWithoutExponent) {
  EXPECT_EQ(geometry_text(1100), "1100");
  EXPECT_EQ(geometry_text(800.8), "800.8");
  EXPECT_EQ(geometry_text(-8), "-8");
  EXPECT_EQ(geometry_text(0.1), "0.1");
  EXPECT_EQ(geometry_text(1e21), "1000000000000000000000");
  for (double v : {1100.0, 800.8, -8.0, 1375 / 1.25, 1.0 / 3})
    EXPECT_EQ(parse_geometry_text(geometry_text(v)), v) << v;
}

TEST(GeometryText, ParsesOnlyAWholeFiniteNumber) {
  EXPECT_EQ(parse_geometry_text("1100"), 1100.0);
  EXPECT_EQ(parse_geometry_text("+12.5"), 12.5);
  EXPECT_EQ(parse_geometry_text("1.1e3"), 1100.0);
  for (const char* bad : {"", " 1100", "1100 ", "abc", "12px", "+-3", "-", "inf", "nan", "1e999"})
    EXPECT_FALSE(parse_geometry_text(bad)) << '"' << bad << '"';
}

TEST_F(WindowCommands, EnterSavesTheNormalGeometryThenGoesCompactAndAnnounces) {
  EXPECT_EQ(h.ok("enter_compact_mode"), Json());
  EXPECT_EQ(saved(window_key::normal_x), "96");  // the frame's corner
  EXPECT_EQ(saved(window_key::normal_y), "50");
  EXPECT_EQ(saved(window_key::normal_w), "1300");  // the content, without the frame
  EXPECT_EQ(saved(window_key::normal_h), "820");
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_resizable(true)", "set_always_on_top(true)",
                                                   "set_size(320 x 720)", "set_position(24, 60)"}));
  EXPECT_EQ(mode_events(), std::vector<std::string>{"compact"});
  EXPECT_EQ(h.ok("get_window_mode"), "compact");
}

// Their database work must not hold the main thread: the commands run on workers, and the
// window operations hop to the main thread by themselves.
TEST_F(WindowCommands, ModeCommandsRunOnWorkers) {
  h.ok("enter_compact_mode");
  h.ok("set_mini_height", {{"mini", true}});
  h.ok("exit_compact_mode");
  h.ok("surface_main_window");
  ASSERT_FALSE(win().threads.empty());
  for (auto id : win().threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The four values describe one window: a failed write leaves none of them.
TEST_F(WindowCommands, NormalGeometryIsSavedAllOrNothing) {
  ASSERT_TRUE(db_execute(h.app().db, Stmt("CREATE TRIGGER refuse_w BEFORE INSERT ON settings "
                                           "WHEN NEW.key = 'window.normal_w' BEGIN SELECT RAISE(ABORT, 'no'); END"))
                  .ok());
  h.ok("enter_compact_mode");
  for (auto key : {window_key::normal_x, window_key::normal_y, window_key::normal_w, window_key::normal_h})
    EXPECT_FALSE(saved(key)) << key;
  EXPECT_TRUE(win().above);
}

TEST_F(WindowCommands, SavedGeometryIsInLogicalPixels) {
  win().scale = 1.25;
  win().frame_side = 0, win().frame_top = 0;
  win().x = -10, win().y = 5, win().w = 1375, win().h = 900;
  h.ok("enter_compact_mode");
  EXPECT_EQ(saved(window_key::normal_x), "-8");
  EXPECT_EQ(saved(window_key::normal_y), "4");
  EXPECT_EQ(saved(window_key::normal_w), "1100");
  EXPECT_EQ(saved(window_key::normal_h), "720");
}

TEST_F(WindowCommands, SecondEnterKeepsTheNormalGeometry) {
  h.ok("enter_compact_mode");
  win().calls.clear();
  h.ok("enter_compact_mode");
  EXPECT_EQ(saved(window_key::normal_w), "1300");
  EXPECT_EQ(saved(window_key::normal_x), "96");
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_resizable(true)", "set_always_on_top(true)",
                                                   "set_size(320 x 720)", "set_position(24, 60)"}));
  EXPECT_EQ(mode_events(), (std::vector<std::string>{"compact", "compact"}));
}

TEST_F(WindowCommands, CompactPositionIsOnTheWindowsMonitor) {
  win().monitors = {{0, 0, 1920, 1080, 1.0}, {-1920, 0, 1920, 1080, 1.0}, {3840, 200, 3840, 2160, 2.0}};
  win().monitor_index = 1;
  h.ok("enter_compact_mode");
  EXPECT_EQ(win().calls.back(), "set_position(-1896, 60)");
  win().monitor_index = 2;
  h.ok("enter_compact_mode");
  EXPECT_EQ(win().calls.back(), "set_position(1944, 160)");
}

TEST_F(WindowCommands, FailedReadsSaveNothingAndTheModeStillChanges) {
  struct Case {
    bool position, size;
  };
  for (Case c : {Case{true, false}, Case{false, true}}) {
    CommandHarness fresh;
    auto ops2 = std::make_shared<FakeOps>();
    ops2->main->fail_position = c.position;
    ops2->main->fail_size = c.size;
    fresh.app().manage<WindowOps>(ops2);
    fresh.ok("enter_compact_mode");
    auto r = settings_get(fresh.app().db, window_key::normal_x);
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r.value());
    EXPECT_TRUE(ops2->main->above);
  }
  // A failed scale read divides by 1; a failed monitor query leaves the position.
  win().scale = 2;
  win().fail_scale = true;
  win().fail_monitor = true;
  h.ok("enter_compact_mode");
  EXPECT_EQ(saved(window_key::normal_w), "1300");
  EXPECT_EQ(win().calls.back(), "set_size(320 x 720)");
}

// Leaving compact mode puts the window back exactly where and how big it was, however often.
TEST_F(WindowCommands, RoundTripRestoresTheSameGeometry) {
  for (double scale : {1.0, 2.0}) {
    win().scale = scale;
    const auto w = std::uint32_t(1300 * scale), h_ = std::uint32_t(820 * scale);
    win().x = 100, win().y = 80, win().w = w, win().h = h_;
    for (int round = 0; round < 3; ++round) {
      h.ok("enter_compact_mode");
      EXPECT_EQ(win().w, std::uint32_t(std::lround(320 * scale)));
      h.ok("exit_compact_mode");
      EXPECT_EQ(win().x, 100) << "scale " << scale << " round " << round;
      EXPECT_EQ(win().y, 80);
      EXPECT_EQ(win().w, w);
      EXPECT_EQ(win().h, h_);
      EXPECT_FALSE(win().above);
    }
  }
  EXPECT_EQ(h.ok("get_window_mode"), "normal");
}

TEST_F(WindowCommands, ExitWithoutSavedGeometryCentresTheSmallestNormalWindow) {
  win().above = true;
  EXPECT_EQ(h.ok("exit_compact_mode"), Json());
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_always_on_top(false)", "set_resizable(true)",
                                                   "set_size(1100 x 720)", "center"}));
  EXPECT_EQ(mode_events(), std::vector<std::string>{"normal"});
}

TEST_F(WindowCommands, RestoredSizeIsAtLeastTheNormalMinimum) {
  struct Case {
    const char* w;
    const char* h;
    const char* expected;
  };
  for (Case c : {Case{"900", "1000", "set_size(1100 x 1000)"}, Case{"1250.5", "500", "set_size(1250.5 x 720)"},
                 Case{"wide", "800", "set_size(1100 x 800)"}, Case{" 1500", "800 ", "set_size(1100 x 720)"}}) {
    save(window_key::normal_w, c.w);
    save(window_key::normal_h, c.h);
    win().calls.clear();
    h.ok("exit_compact_mode");
    EXPECT_EQ(win().calls.at(2), c.expected) << c.w << " x " << c.h;
  }
}

TEST_F(WindowCommands, PositionNeedsBothCoordinates) {
  save(window_key::normal_x, "40");
  h.ok("exit_compact_mode");
  EXPECT_EQ(win().calls.back(), "center");
  save(window_key::normal_y, "y");
  win().calls.clear();
  h.ok("exit_compact_mode");
  EXPECT_EQ(win().calls.back(), "center");
  save(window_key::normal_y, "30");
  win().calls.clear();
  h.ok("exit_compact_mode");
  EXPECT_EQ(win().calls.back(), "set_position(40, 30)");
}

// A place saved on a monitor that is gone (or far off every screen) would strand the window.
TEST_F(WindowCommands, AWindowOffEveryMonitorIsCentredInstead) {
  win().monitors = {{0, 0, 1920, 1080, 1.0}, {1920, 0, 2560, 1440, 1.0}};
  struct Case {
    const char* x;
    const char* y;
    bool kept;
  };
  // The restored window is 1100 x 720 (nothing saved for its size).
  for (Case c : {Case{"-3000", "100", false}, Case{"100", "5000", false}, Case{"4600", "0", false},
                 Case{"1900", "0", true},         // across both monitors
                 Case{"-1036", "1016", true},     // 64 x 64 of it in a corner
                 Case{"-1037", "1016", false},    // 63 wide: too little to grab
                 Case{"-50", "-30", true}}) {     // a little off the top left is fine
    save(window_key::normal_x, c.x);
    save(window_key::normal_y, c.y);
    win().calls.clear();
    h.ok("exit_compact_mode");
    EXPECT_EQ(win().calls.back(), c.kept ? fmt::format("set_position({}, {})", c.x, c.y) : "center")
        << c.x << ", " << c.y;
  }
}

TEST_F(WindowCommands, MiniStripSitsAtTheTopRightOfItsMonitor) {
  win().monitors = {{0, 0, 3840, 2160, 1.5}};
  win().above = true;
  EXPECT_EQ(h.ok("set_mini_height", {{"mini", true}}), Json());
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_size(360 x 120)", "set_position(2176, 60)"}));
  win().calls.clear();
  EXPECT_EQ(h.ok("set_mini_height", {{"mini", false}}), Json());
  EXPECT_EQ(win().calls, std::vector<std::string>{"set_size(320 x 720)"});
  EXPECT_TRUE(win().above);
  EXPECT_TRUE(mode_events().empty());
  EXPECT_FALSE(saved(window_key::normal_w));
}

// Its page is laid out for 320 x 720 (the strip for 360 x 120): larger text, a larger window, no
// larger than the work area, and inside it.
TEST_F(WindowCommands, CompactShapesGrowWithThePageZoomInsideTheWorkArea) {
  struct Case {
    const char* zoom;
    std::optional<MonitorInfo> work_area;
    std::vector<std::string> column, strip;
  };
  const MonitorInfo under_top_panel{0, 32, 1920, 1048, 1.0};
  for (const Case& c : {
           Case{"150", std::nullopt, {"set_size(480 x 1040)", "set_position(24, 0)"}, {"set_size(540 x 180)", "set_position(1356, 60)"}},
           Case{"200", std::nullopt, {"set_size(640 x 1040)", "set_position(24, 0)"}, {"set_size(720 x 240)", "set_position(1176, 60)"}},
           Case{"200", under_top_panel, {"set_size(640 x 1008)", "set_position(24, 32)"}, {"set_size(720 x 240)", "set_position(1176, 60)"}},
           Case{"50", std::nullopt, {"set_size(160 x 360)", "set_position(24, 60)"}, {"set_size(180 x 60)", "set_position(1716, 60)"}},
       }) {
    save(kPageZoomKey, c.zoom);
    win().work_area = c.work_area;
    h.ok("enter_compact_mode");
    std::vector<std::string> tail(win().calls.end() - 2, win().calls.end());
    EXPECT_EQ(tail, c.column) << c.zoom;
    win().calls.clear();
    h.ok("set_mini_height", {{"mini", true}});
    EXPECT_EQ(win().calls, c.strip) << c.zoom;
    h.ok("exit_compact_mode");
    win().calls.clear();
  }
}

// A change of the text size while compact reshapes the window where it stands, moved only as far
// as the work area needs; the normal window keeps its size.
TEST_F(WindowCommands, AZoomChangeWhileCompactReshapesTheWindowWhereItStands) {
  h.ok("enter_compact_mode");
  win().calls.clear();
  h.ok("set_page_zoom", {{"percent", 125}});
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_zoom(1.25)", "set_size(400 x 900)"}));
  win().calls.clear();
  h.ok("set_page_zoom", {{"percent", 200}});
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_zoom(2)", "set_size(640 x 1040)", "set_position(24, 0)"}));

  // The strip at the top right, kept on the monitor as it grows.
  h.ok("set_page_zoom", {{"percent", 100}});
  h.ok("set_mini_height", {{"mini", true}});
  win().calls.clear();
  h.ok("set_page_zoom", {{"percent", 300}});
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_zoom(3)", "set_size(1080 x 360)", "set_position(832, 60)"}));
  win().calls.clear();
  h.ok("set_mini_height", {{"mini", false}});
  EXPECT_EQ(win().calls, (std::vector<std::string>{"set_size(960 x 1040)", "set_position(832, 0)"}));

  h.ok("exit_compact_mode");
  win().calls.clear();
  h.ok("set_page_zoom", {{"percent", 150}});
  EXPECT_EQ(win().calls, std::vector<std::string>{"set_zoom(1.5)"});
}

TEST_F(WindowCommands, MiniNeedsABoolean) {
  EXPECT_EQ(h.err("set_mini_height", {{"mini", "true"}}),
            "invalid args `mini` for command `set_mini_height`: invalid type: string \"true\", expected a boolean");
  EXPECT_EQ(h.err("set_mini_height"),
            "invalid args `mini` for command `set_mini_height`: command set_mini_height missing required key mini");
  EXPECT_TRUE(win().calls.empty());
}

TEST_F(WindowCommands, SurfaceShowsRestoresAndFocusesOnly) {
  win().above = true;
  EXPECT_EQ(h.ok("surface_main_window"), Json());
  EXPECT_EQ(win().calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(win().above);
  EXPECT_TRUE(mode_events().empty());
}

TEST_F(WindowCommands, ADragStartsTheWindowManagersMoveOfTheCallingWindowOnly) {
  EXPECT_EQ(h.call("start_window_drag", Json::object(), "capture"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(ops->capture->calls, std::vector<std::string>{"begin_move_drag"});
  EXPECT_TRUE(win().calls.empty());
  // A window the shell does not know is no window to move.
  EXPECT_EQ(h.call("start_window_drag", Json::object(), "result")["err"]["kind"], "not_found");
  // One it cannot move is a limit of the desktop, not a fault of the program.
  ops->capture->movable = false;
  EXPECT_EQ(h.call("start_window_drag", Json::object(), "capture")["err"],
            (Json{{"kind", "unsupported"}, {"message", "unsupported: this window cannot be moved"}}));
  EXPECT_EQ(ops->capture->calls, std::vector<std::string>{"begin_move_drag"});
}

// Keep-above is the window manager's (its window menu, wmctrl): it never makes or ends compact mode.
TEST_F(WindowCommands, ModeIsTheAppsOwnNotTheKeepAboveState) {
  win().above = true;
  EXPECT_EQ(h.ok("get_window_mode"), "normal");
  // A normal window kept above by the user is still a normal window: entering saves its geometry.
  h.ok("enter_compact_mode");
  EXPECT_EQ(saved(window_key::normal_w), "1300");
  EXPECT_EQ(h.ok("get_window_mode"), "compact");
  // The user takes keep-above away: still compact, and a second entry keeps the normal geometry.
  win().above = false;
  EXPECT_EQ(h.ok("get_window_mode"), "compact");
  win().w = 320, win().h = 720;
  h.ok("enter_compact_mode");
  EXPECT_EQ(saved(window_key::normal_w), "1300");
  EXPECT_TRUE(win().above);
  h.ok("exit_compact_mode");
  EXPECT_EQ(h.ok("get_window_mode"), "normal");
  EXPECT_EQ(mode_events(), (std::vector<std::string>{"compact", "compact", "normal"}));
}

// The window manager keeps a maximized or full-screen window's size: compact mode takes it out
// first, keeps the geometry saved before, and puts it back on the way out, after the resize.
TEST_F(WindowCommands, AMaximizedOrFullScreenWindowIsLeftThenRestored) {
  struct Case {
    bool maximized, fullscreen;
    std::vector<std::string> enter, exit_tail;
  };
  for (const Case& c : std::vector<Case>{
           {true, false, {"set_maximized(false)"}, {"set_maximized(true)"}},
           {false, true, {"set_fullscreen(false)"}, {"set_fullscreen(true)"}},
           {true, true, {"set_fullscreen(false)", "set_maximized(false)"}, {"set_maximized(true)", "set_fullscreen(true)"}},
       }) {
    CommandHarness fresh;
    auto ops2 = std::make_shared<FakeOps>();
    FakeWindow& w = *ops2->main;
    fresh.app().manage<WindowOps>(ops2);
    ASSERT_TRUE(settings_set(fresh.app().db, window_key::normal_x, "200").ok());
    ASSERT_TRUE(settings_set(fresh.app().db, window_key::normal_y, "100").ok());
    ASSERT_TRUE(settings_set(fresh.app().db, window_key::normal_w, "1150").ok());
    ASSERT_TRUE(settings_set(fresh.app().db, window_key::normal_h, "760").ok());
    w.maximized = c.maximized, w.fullscreen = c.fullscreen;
    w.x = 0, w.y = 0, w.w = 1920, w.h = 1050;
    fresh.ok("enter_compact_mode");
    std::vector<std::string> enter = c.enter;
    for (const char* call : {"set_resizable(true)", "set_always_on_top(true)", "set_size(320 x 720)", "set_position(24, 60)"})
      enter.push_back(call);
    EXPECT_EQ(w.calls, enter);
    EXPECT_FALSE(w.maximized || w.fullscreen);
    // The screen-filling size is no normal geometry to return to.
    auto saved_w = settings_get(fresh.app().db, window_key::normal_w);
    ASSERT_TRUE(saved_w.ok());
    EXPECT_EQ(saved_w.value(), "1150");

    w.calls.clear();
    fresh.ok("exit_compact_mode");
    std::vector<std::string> exit{"set_always_on_top(false)", "set_resizable(true)", "set_size(1150 x 760)", "set_position(200, 100)"};
    exit.insert(exit.end(), c.exit_tail.begin(), c.exit_tail.end());
    EXPECT_EQ(w.calls, exit);
    EXPECT_EQ(w.maximized, c.maximized);
    EXPECT_EQ(w.fullscreen, c.fullscreen);

    // Once restored, the next round starts afresh: a normal window is not maximized again.
    w.maximized = w.fullscreen = false;
    fresh.ok("enter_compact_mode");
    w.calls.clear();
    fresh.ok("exit_compact_mode");
    EXPECT_EQ(w.calls.size(), 4u);
  }
}

TEST(WindowCommandsWithoutWindow, ModeCommandsStillAnnounceAndAllReplyNull) {
  CommandHarness h;
  EXPECT_EQ(h.ok("enter_compact_mode"), Json());
  EXPECT_EQ(h.ok("exit_compact_mode"), Json());
  EXPECT_EQ(h.ok("set_mini_height", {{"mini", true}}), Json());
  EXPECT_EQ(h.ok("surface_main_window"), Json());
  EXPECT_EQ(h.ok("get_window_mode"), "normal");
  EXPECT_EQ(h.events().names(), (std::vector<std::string>{"window:mode", "window:mode"}));
  EXPECT_EQ(h.events().events()[0].payload, "\"compact\"");
  EXPECT_EQ(h.events().events()[1].payload, "\"normal\"");
  auto r = settings_get(h.app().db, window_key::normal_x);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r.value());
}

TEST_F(WindowCommands, PageZoomGoesToEveryWindowAndIsKept) {
  EXPECT_EQ(h.ok("set_page_zoom", {{"percent", 150}}), 150);
  EXPECT_EQ(win().calls, std::vector<std::string>{"set_zoom(1.5)"});
  EXPECT_EQ(ops->capture->calls, std::vector<std::string>{"set_zoom(1.5)"});
  EXPECT_EQ(saved(kPageZoomKey), "150");

  // A window that cannot zoom keeps its text; the others still follow, and the level is kept.
  ops->capture->fail_zoom = true;
  EXPECT_EQ(h.ok("set_page_zoom", {{"percent", 200}}), 200);
  EXPECT_EQ(win().zoom, 2.0);
  EXPECT_EQ(saved(kPageZoomKey), "200");

  // The next start zooms the windows again.
  auto next = std::make_shared<FakeOps>();
  h.app().manage<WindowOps>(next);
  restore_page_zoom(h.app());
  EXPECT_EQ(next->main->calls, std::vector<std::string>{"set_zoom(2)"});
  EXPECT_EQ(next->capture->calls, std::vector<std::string>{"set_zoom(2)"});
}

TEST_F(WindowCommands, PageZoomRefusesLevelsOutOfRangeAndChangesNothing) {
  for (Json bad : {Json(49), Json(301), Json(1.5), Json("150"), Json()})
    EXPECT_NE(h.err("set_page_zoom", {{"percent", bad}}), "") << bad.dump();
  EXPECT_EQ(h.err("set_page_zoom", {{"percent", 20}}), "invalid args `percent` for command `set_page_zoom`: percent must be 50 to 300");
  EXPECT_TRUE(win().calls.empty());
  EXPECT_FALSE(saved(kPageZoomKey));
}

TEST_F(WindowCommands, AStoredZoomThatIsNoLevelIsLeftAlone) {
  for (const char* bad : {"abc", "20", "150%", ""}) {
    save(kPageZoomKey, bad);
    restore_page_zoom(h.app());
  }
  EXPECT_TRUE(win().calls.empty());
  save(kPageZoomKey, "125");
  restore_page_zoom(h.app());
  EXPECT_EQ(win().calls, std::vector<std::string>{"set_zoom(1.25)"});
}

TEST(WindowFit, AWindowAndItsSmallestSizeFitTheWorkArea) {
  // GDK_SCALE=2 on a 1400 x 900 screen with a 30-pixel panel: 700 x 435 logical.
  WindowSize fitted = fit_window({1100, 720, 880, 560}, 700, 435, true);
  EXPECT_EQ(fitted.width, 692);
  EXPECT_EQ(fitted.height, 395);
  EXPECT_EQ(fitted.min_width, 692);
  EXPECT_EQ(fitted.min_height, 395);
  // On a large screen nothing changes; without a frame the whole area is room.
  WindowSize large = fit_window({1100, 720, 880, 560}, 1920, 1050, true);
  EXPECT_EQ(std::vector<int>({large.width, large.height, large.min_width, large.min_height}), std::vector<int>({1100, 720, 880, 560}));
  WindowSize bare = fit_window({1100, 720, 880, 560}, 700, 435, false);
  EXPECT_EQ(std::vector<int>({bare.width, bare.height}), std::vector<int>({700, 435}));
  // A compact column keeps its smaller minimum; no known work area leaves the sizes as asked.
  WindowSize column = fit_window({320, 720, 320, 560}, 700, 435, true);
  EXPECT_EQ(std::vector<int>({column.width, column.height, column.min_width, column.min_height}), std::vector<int>({320, 395, 320, 395}));
  WindowSize unknown = fit_window({1100, 720, 880, 560}, 0, 0, true);
  EXPECT_EQ(unknown.width, 1100);
  EXPECT_EQ(unknown.min_height, 560);
}

// The capture pill and the result window are laid out for their page at 100 %: at 200 % they are
// twice as large, and never larger than the work area, nor off it.
TEST(WindowFit, AWindowLaidOutForItsPageGrowsWithTheZoomWithinTheWorkArea) {
  auto size = [](WindowSize s) { return std::vector<int>({s.width, s.height}); };
  EXPECT_EQ(size(zoomed_window(420, 104, 1, 1400, 900, false)), std::vector<int>({420, 104}));
  EXPECT_EQ(size(zoomed_window(420, 104, 2, 1400, 900, false)), std::vector<int>({840, 208}));
  EXPECT_EQ(size(zoomed_window(420, 104, 1.1, 1400, 900, false)), std::vector<int>({462, 114}));
  EXPECT_EQ(size(zoomed_window(520, 420, 3, 1400, 900, true)), std::vector<int>({1392, 860}));
  EXPECT_EQ(size(zoomed_window(420, 104, 0.5, 0, 0, false)), std::vector<int>({210, 52}));
  for (double unusable : {0.0, -2.0, std::nan("")})
    EXPECT_EQ(size(zoomed_window(420, 104, unusable, 1400, 900, false)), std::vector<int>({420, 104})) << unusable;

  // Moved as little as it takes, at the area's start when it is longer; no area leaves it.
  EXPECT_EQ(inside_area(100, 840, 0, 1400), 100);
  EXPECT_EQ(inside_area(1000, 840, 0, 1400), 560);
  EXPECT_EQ(inside_area(-30, 840, 0, 1400), 0);
  EXPECT_EQ(inside_area(500, 1600, 30, 1400), 30);
  EXPECT_EQ(inside_area(5000, 840, 0, 0), 5000);
}

}  // namespace
}  // namespace quillo
