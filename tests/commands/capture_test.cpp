/*
 * Exercises the capture popover, the result window, the clipboard watcher and the global shortcut
 * through commands, with fakes in place of the desktop. The shell fake supplies the clipboard and
 * records window calls, CaptureState remembers the last text handled, and events show what the
 * page was offered. Commands and the watcher share that state, so a text hidden by one is not
 * offered again by the other. Watcher tests call pass() by hand and need no timing, while a
 * shortcut press is waited for.
 */
#include "commands/capture.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "command_harness.hpp"
#include "db/settings.hpp"
#include "fakes/capture_fakes.hpp"
#include "log/log.hpp"
#include "vault/vault.hpp"
#include "wiring/capture_watcher.hpp"

namespace quillo {
namespace {

using testing::CommandHarness;
using testing::FakeCaptureShell;
using testing::FakeShortcuts;

// The fakes are held by shared_ptr both here and in the app, so a test can change the clipboard or
// the taken keys after the commands have got hold of them.
struct CaptureFixture : ::testing::Test {
  CommandHarness h;
  std::shared_ptr<FakeCaptureShell> shell = std::make_shared<FakeCaptureShell>();
  std::shared_ptr<CaptureState> state = std::make_shared<CaptureState>();
  std::shared_ptr<FakeShortcuts> shortcuts = std::make_shared<FakeShortcuts>();

  CaptureFixture() {
    // The explicit type files the fake under the interface that the code asks the app for.
    // CaptureState has no interface and goes in under its own type.
    h.app().manage<CaptureShell>(shell);
    h.app().manage(state);
    h.app().manage<GlobalShortcuts>(shortcuts);
  }

  // The texts "capture:open" was sent with, in order.
  std::vector<std::string> opened() {
    std::vector<std::string> out;
    for (const auto& e : h.events().events())
      if (e.name == "capture:open") out.push_back(e.json().get<std::string>());
    return out;
  }
  CommandHarness& harness() { return h; }
};

// ---- show_capture / hide_capture / show_result / hide_result

TEST_F(CaptureFixture, ShowCaptureOffersTheTrimmedClipboardAndEmptyForSentinelOrNoText) {
  struct Case {
    std::optional<std::string> clipboard;
    std::string offered;
  };
  // The sentinel empties the offer wherever it stands in the text, not just at the start. The last
  // case shows that trimming knows Unicode blanks, here a no-break space and an em space.
  const Case cases[] = {
      {"  word\n", "word"},
      {std::string(kCaptureSentinel) + "rest", ""},
      {"before " + std::string(kCaptureSentinel) + " after", ""},
      {std::nullopt, ""},  // an image, or nothing
      {"\u00a0h\u00e9llo\u2003", "h\u00e9llo"},
  };
  for (const auto& c : cases) {
    h.events().clear();
    shell->set_clipboard(c.clipboard);
    EXPECT_TRUE(h.ok("show_capture").is_null());
    EXPECT_EQ(opened(), std::vector<std::string>{c.offered}) << c.clipboard.value_or("(none)");
  }
  // The window was shown in all five cases, so having nothing to offer does not keep the popover
  // closed.
  EXPECT_EQ(shell->count("show capture"), 5);
}

TEST_F(CaptureFixture, HidingMarksOnlyTheShownTextHandledNeverANewerCopy) {
  // The blanks around the text matter: the page is offered "first", but the state must keep the
  // raw text, since the raw clipboard is what the watcher compares with it.
  shell->set_clipboard("  first  ");
  h.ok("show_capture");
  // The user copies something else while the popover is open; the page then hides it on blur.
  shell->set_clipboard("second");
  h.ok("hide_capture");
  EXPECT_EQ(shell->count("hide capture"), 1);
  EXPECT_EQ(state->get_last(), std::optional<std::string>("  first  "));

  CaptureWatcher watcher(h.app());
  watcher.pass();
  // "first" came from show_capture and "second" from the watcher. Had hiding read the clipboard
  // afresh, it would have marked "second" as handled and the pass would have offered nothing.
  EXPECT_EQ(opened(), (std::vector<std::string>{"first", "second"}));
}

// No text was shown here, so hiding has nothing to mark. Taking the clipboard's "newer" instead
// would lose a copy that the watcher has not offered yet.
TEST_F(CaptureFixture, HidingWithoutAShownTextKeepsWhatTheWatcherRemembers) {
  state->set_last("seen");
  shell->set_clipboard("newer");
  h.ok("hide_capture");
  EXPECT_EQ(state->get_last(), std::optional<std::string>("seen"));
}

TEST_F(CaptureFixture, ShowResultShowsTheWindowAndSendsThePayload) {
  EXPECT_TRUE(h.ok("show_result", {{"source", "src"}, {"result", "**r**"}, {"label", "Summarize"}}).is_null());
  EXPECT_EQ(shell->count("show result"), 1);
  auto events = h.events().events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "result:open");
  // The payload is compared as text: compact JSON with its keys in alphabetical order, whatever
  // order the arguments came in.
  EXPECT_EQ(events[0].payload, R"({"label":"Summarize","result":"**r**","source":"src"})");

  h.events().clear();
  h.ok("show_result", {{"source", ""}, {"result", ""}, {"label", ""}});
  EXPECT_EQ(h.events().events().at(0).payload, R"({"label":"","result":"","source":""})");
}

// The arguments are checked before anything happens, so a refused call neither opens the window
// nor sends an event. The error is a plain string that names the argument.
TEST_F(CaptureFixture, ShowResultWithAMissingOrMistypedArgumentChangesNothing) {
  Json missing = h.err("show_result", {{"source", "s"}, {"result", "r"}});
  EXPECT_NE(missing.get<std::string>().find("label"), std::string::npos);
  Json mistyped = h.err("show_result", {{"source", "s"}, {"result", "r"}, {"label", 3}});
  EXPECT_NE(mistyped.get<std::string>().find("label"), std::string::npos);
  EXPECT_TRUE(h.events().events().empty());
  EXPECT_EQ(shell->count("show result"), 0);
}

TEST_F(CaptureFixture, HideResultHidesTheResultWindow) {
  EXPECT_TRUE(h.ok("hide_result").is_null());
  EXPECT_EQ(shell->calls(), std::vector<std::string>{"hide result"});
}

// ---- the clipboard watcher

TEST_F(CaptureFixture, WatcherOffersEachNewCopyOnceAndNeverTheStartUpText) {
  shell->set_clipboard("at start");
  CaptureWatcher watcher(h.app());
  // start() takes the text already on the clipboard as seen. That is why the pass after it offers
  // nothing.
  watcher.start();
  watcher.pass();
  EXPECT_TRUE(opened().empty());

  log::Capture cap;
  shell->set_clipboard("  hello  ");
  watcher.pass();
  // The second pass finds the same text and must stay silent. The logged length is that of the
  // trimmed text: five, not the nine characters copied.
  watcher.pass();
  EXPECT_EQ(opened(), std::vector<std::string>{"hello"});
  // The length only: the copied text never reaches the log.
  EXPECT_NE(cap.text().find("len=5"), std::string::npos) << cap.text();
  EXPECT_EQ(cap.text().find("hello"), std::string::npos) << cap.text();
}

// A shell that counts clipboard changes spares the watcher from reading an unchanged clipboard.
// Without a count it has to read at each pass and compare.
TEST_F(CaptureFixture, WatcherReadsTheClipboardOnlyOnceItChangedHandsWhereTheShellCanTell) {
  for (bool counting : {false, true}) {
    SCOPED_TRACE(counting ? "changes counted" : "changes not counted");
    if (counting) shell->count_changes();
    // The round's number is part of the text, so the second round does not find a clipboard that
    // the shared state already remembers.
    shell->set_clipboard("at start " + std::to_string(counting));
    CaptureWatcher watcher(h.app());
    watcher.start();
    const int at_start = shell->reads();
    for (int i = 0; i < 3; ++i) watcher.pass();
    // Three passes over an unchanged clipboard cost no read where changes are counted and three
    // where they are not.
    EXPECT_EQ(shell->reads() - at_start, counting ? 0 : 3);

    const std::size_t offered = opened().size();
    shell->set_clipboard("copied " + std::to_string(counting));
    watcher.pass();
    watcher.pass();
    // Two more passes follow the copy. With counting just the first of them reads, giving 1.
    // Without it both do, giving 3 + 2 = 5.
    EXPECT_EQ(shell->reads() - at_start, counting ? 1 : 5);
    ASSERT_EQ(opened().size(), offered + 1);
    EXPECT_EQ(opened().back(), "copied " + std::to_string(counting));
  }
  // A copy made while the watcher is off is still a change once it is back on.
  ASSERT_TRUE(settings_set(h.app().db, setting_key::capture_auto_on_copy, "false").ok());
  CaptureWatcher watcher(h.app());
  watcher.start();
  shell->set_clipboard("while off");
  // The shell still counts changes at this point. This pass must not use up the change while the
  // watcher is off, or the pass after switching on would see nothing new and the copy would be
  // lost.
  watcher.pass();
  ASSERT_TRUE(settings_set(h.app().db, setting_key::capture_auto_on_copy, "true").ok());
  watcher.pass();
  EXPECT_EQ(opened().back(), "while off");
}

TEST_F(CaptureFixture, WatcherRemembersButNeverOffersBlankSentinelAppAndSecretText) {
  CaptureWatcher watcher(h.app());
  // The vault is told of a text it handed out. The last case copies it with blanks around it and
  // is still recognised, so the comparison cannot be an exact one.
  vault::vault_state(h.app())->recent.remember("hunter2-secret", h.app().now());
  struct Case {
    std::string text;
    bool by_app;
  };
  const Case cases[] = {
      {" \n\t ", false},
      {"x" + std::string(kCaptureSentinel), false},
      {"copied by our own page", true},
      {"  hunter2-secret ", false},
  };
  for (const auto& c : cases) {
    shell->set_clipboard(c.text, c.by_app);
    watcher.pass();
    // The refused text is remembered untrimmed. Otherwise the next pass would take it for a new
    // copy and judge it again.
    EXPECT_EQ(state->get_last(), std::optional<std::string>(c.text));
  }
  EXPECT_TRUE(opened().empty());
  EXPECT_EQ(shell->count("show capture"), 0);
}

TEST_F(CaptureFixture, WatcherIsOffWhileTheSettingIsFalseAndCatchesUpAfter) {
  CaptureWatcher watcher(h.app());
  log::Capture cap;
  ASSERT_TRUE(settings_set(h.app().db, setting_key::capture_auto_on_copy, "false").ok());
  shell->set_clipboard("while off");
  watcher.pass();
  watcher.pass();
  EXPECT_TRUE(opened().empty());
  // Of the values tried, "false" alone switches the watcher off; "no", "0" and an empty text leave
  // it on. The first round offers the waiting copy and the other three find it already handled.
  for (const char* on : {"true", "no", "0", ""}) {
    ASSERT_TRUE(settings_set(h.app().db, setting_key::capture_auto_on_copy, on).ok());
    watcher.pass();
  }
  EXPECT_EQ(opened(), std::vector<std::string>{"while off"});
  std::string log = cap.text();
  EXPECT_NE(log.find("enabled=false"), std::string::npos) << log;
  // One line per change, not one per pass.
  std::size_t lines = 0;
  for (std::size_t at = log.find("setting state"); at != std::string::npos; at = log.find("setting state", at + 1)) ++lines;
  // Six passes ran but the state changed twice, to off and back to on, so two lines are expected.
  EXPECT_EQ(lines, 2u);
}

// ---- the capture-selection shortcut

TEST_F(CaptureFixture, ShortcutDefaultsToTheSuggestedTextWithoutGrabbingIt) {
  // The suggestion is merely a text to display. With nothing stored, restoring at start-up must
  // not take a key combination from other programs.
  EXPECT_EQ(h.ok("get_capture_shortcut"), "CmdOrCtrl+Shift+C");
  restore_capture_selection_shortcut(h.app());
  EXPECT_TRUE(shortcuts->log.empty());
}

TEST_F(CaptureFixture, SettingAShortcutGrabsItStoresItAndItsPressShowsThePopover) {
  EXPECT_TRUE(h.ok("set_capture_shortcut", {{"accelerator", "  Ctrl+Alt+K  "}}).is_null());
  EXPECT_EQ(h.ok("get_capture_shortcut"), "Ctrl+Alt+K");
  // The stored text keeps the user's spelling without the outer blanks, while the grab uses the
  // toolkit's form with modifiers in angle brackets.
  ASSERT_EQ(shortcuts->bound.count("<Control><Alt>k"), 1u);

  shell->set_clipboard(" from the selection ");
  shortcuts->press("<Control><Alt>k");
  // The press may be handled after press() has returned, so this polls every 10 ms and gives up
  // after 20 seconds. The check below then fails instead of the test hanging.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20); opened().empty() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(opened(), std::vector<std::string>{"from the selection"});

  // Replacing it lets the old combination go; the same combination set twice stays grabbed once.
  h.ok("set_capture_shortcut", {{"accelerator", "F8"}});
  // The lower-case spelling parses to the same combination. Letting the old one go after grabbing
  // the new one would leave nothing bound, which the two checks below would show.
  h.ok("set_capture_shortcut", {{"accelerator", "f8"}});
  EXPECT_EQ(shortcuts->bound.size(), 1u);
  EXPECT_EQ(shortcuts->bound.count("F8"), 1u);
}

TEST_F(CaptureFixture, RefusedShortcutsKeepTheStoredText) {
  h.ok("set_capture_shortcut", {{"accelerator", "Ctrl+Alt+K"}});
  Json blank = h.err("set_capture_shortcut", {{"accelerator", " \t "}});
  EXPECT_EQ(blank["kind"], "bad_input");
  EXPECT_EQ(blank["message"], "bad input: empty shortcut");

  Json bad = h.err("set_capture_shortcut", {{"accelerator", "Ctrl++"}});
  EXPECT_EQ(bad["kind"], "bad_input");
  EXPECT_TRUE(bad["message"].get<std::string>().starts_with("bad input: invalid accelerator 'Ctrl++': "));
  // A refused shortcut leaves the previous one working.
  EXPECT_EQ(shortcuts->bound.size(), 1u);
  EXPECT_EQ(shortcuts->bound.count("<Control><Alt>k"), 1u);

  // From here the fake refuses this combination as another program's. The refusal must leave both
  // the stored text and the earlier grab as they were.
  shortcuts->taken.insert("<Control><Shift>y");
  EXPECT_EQ(h.err("set_capture_shortcut", {{"accelerator", "Ctrl+Shift+Y"}}),
            (Json{{"kind", "bad_input"},
                  {"message", "bad input: Ctrl+Shift+Y is taken by another program: choose another combination"}}));
  EXPECT_EQ(h.ok("get_capture_shortcut"), "Ctrl+Alt+K");
  EXPECT_EQ(shortcuts->bound.size(), 1u);
  EXPECT_EQ(shortcuts->bound.count("<Control><Alt>k"), 1u);

  // A display without a grabber is the system's lack, not the combination's.
  shortcuts->no_display = true;
  EXPECT_EQ(h.err("set_capture_shortcut", {{"accelerator", "Ctrl+Shift+Z"}}),
            (Json{{"kind", "unsupported"},
                  {"message", "unsupported: global shortcuts are not supported on this display"}}));
  EXPECT_EQ(h.ok("get_capture_shortcut"), "Ctrl+Alt+K");
  shortcuts->no_display = false;

  // Every key the recorder writes is taken, with blanks around its tokens.
  EXPECT_TRUE(h.ok("set_capture_shortcut", {{"accelerator", " CmdOrCtrl + Shift + Numpad7 "}}).is_null());
  // Just the outer blanks are cut from the stored text and those around the plus signs stay. The
  // grab below shows that CmdOrCtrl means Control here and Numpad7 the keypad key.
  EXPECT_EQ(h.ok("get_capture_shortcut"), "CmdOrCtrl + Shift + Numpad7");
  EXPECT_EQ(shortcuts->bound.size(), 1u);
  EXPECT_EQ(shortcuts->bound.count("<Control><Shift>KP_7"), 1u);

  Json missing = h.err("set_capture_shortcut", Json::object());
  EXPECT_TRUE(missing.is_string());
}

// A grabbed key is lost to every other program: a letter, Return or Shift with a letter alone is
// refused with the rule, nothing is grabbed and the previous shortcut stays in force.
TEST_F(CaptureFixture, AGlobalShortcutNeedsCtrlAltOrSuperUnlessItIsAFunctionKey) {
  h.ok("set_capture_shortcut", {{"accelerator", "Ctrl+Alt+K"}});
  // The fake logs grabs and releases. Comparing its length later also catches a shortcut that was
  // let go and grabbed again, which the set of bound keys would not show.
  const std::size_t grabs = shortcuts->log.size();
  const Json rule = {{"kind", "bad_input"},
                     {"message", "bad input: a global shortcut needs Ctrl, Alt or Super; only a function key (F1 to F24) "
                                 "may be used alone"}};
  // Shift does not count as a modifier for this rule, and neither named keys nor keypad digits are
  // exempt from it.
  for (const char* refused : {"X", "x", "Return", "Enter", "Shift+X", "Space", "Escape", "Shift+Tab", "5", "Numpad5",
                              "Backslash", "VolumeUp", "Shift+Up"}) {
    EXPECT_EQ(h.err("set_capture_shortcut", {{"accelerator", refused}}), rule) << refused;
  }
  EXPECT_EQ(h.ok("get_capture_shortcut"), "Ctrl+Alt+K");
  EXPECT_EQ(shortcuts->bound.size(), 1u);
  EXPECT_EQ(shortcuts->bound.count("<Control><Alt>k"), 1u);
  EXPECT_EQ(shortcuts->log.size(), grabs);  // nothing let go, nothing grabbed

  for (const char* allowed : {"F1", "F24", "Shift+F5", "Alt+X", "Super+Return", "CmdOrCtrl+Space", "Ctrl+Shift+5"})
    EXPECT_TRUE(h.ok("set_capture_shortcut", {{"accelerator", allowed}}).is_null()) << allowed;
  // Each accepted shortcut replaced the one before, so the last of the list is in force. The same
  // digit was refused above without Ctrl.
  EXPECT_EQ(h.ok("get_capture_shortcut"), "Ctrl+Shift+5");

  // A long text that is no combination is named by its start.
  Json bad = h.err("set_capture_shortcut", {{"accelerator", "Ctrl+" + std::string(400, 'q')}});
  // The message quotes the first 64 characters, "Ctrl+" and 59 letters, and then an ellipsis, so
  // an overlong input does not fill the error.
  EXPECT_TRUE(bad["message"].get<std::string>().starts_with("bad input: invalid accelerator 'Ctrl+" + std::string(59, 'q') +
                                                            "\xE2\x80\xA6': "))
      << bad;

  // Stored by an older version: not grabbed at start-up.
  ASSERT_TRUE(settings_set(h.app().db, setting_key::shortcut_capture_selection, "X").ok());
  // Emptying the fake's bindings imitates a fresh start, so what is bound afterwards would have
  // come from the restore.
  shortcuts->bound.clear();
  restore_capture_selection_shortcut(h.app());
  EXPECT_TRUE(shortcuts->bound.empty());
}

TEST_F(CaptureFixture, TheStoredShortcutIsGrabbedAgainAtStartUp) {
  ASSERT_TRUE(settings_set(h.app().db, setting_key::shortcut_capture_selection, "Super+Shift+K").ok());
  restore_capture_selection_shortcut(h.app());
  // The stored text names Super before Shift, but the grab has its modifiers in a fixed order, so
  // the spelling does not decide the key under which it is bound.
  EXPECT_EQ(shortcuts->bound.count("<Shift><Super>k"), 1u);
}

}  // namespace
}  // namespace quillo
