// The real viewer, through HtmlHelpA, against viewertest.chm (compiled from data/ by chmcmd).
#include "helpviewer/help_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "helpviewer/help_window.h"
#include "helpviewer/small_chm.h"
#include "helpviewer/text_popup.h"
#include "helpviewer/window_registry.h"
#include "support/scripted_dialogs.h"
#include "support/temp_dir.h"

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// Targets below are built by appending "::/topic" and ">window type" to this path.
const std::string kHelpFile = MERESSZIM_VIEWERTEST_CHM;

template <typename T>
std::uintptr_t Data(const T* pointer) {
  return reinterpret_cast<std::uintptr_t>(pointer);
}

// Scans every pixel and stops at the first one whose red, green and blue each lie within tolerance
// of color. With a tolerance of 8, for example, (250, 5, 3) counts as red (255, 0, 0).
bool HasPixelNear(const QImage& image, const QColor& color, int tolerance) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - color.red()) <= tolerance &&
          std::abs(pixel.green() - color.green()) <= tolerance &&
          std::abs(pixel.blue() - color.blue()) <= tolerance) {
        return true;
      }
    }
  }
  return false;
}

// Clicks the first link whose text is linkText, as a user does.
void ClickLink(QTextBrowser* browser, const QString& linkText) {
  // find selects the first match in the document and gives a null cursor when there is none.
  QTextCursor cursor = browser->document()->find(linkText);
  ASSERT_FALSE(cursor.isNull()) << linkText.toStdString();
  // Moves one character into the match, and the click point is nudged 2 pixels further right. This
  // makes the click land inside the link text rather than on its left edge.
  cursor.setPosition(cursor.selectionStart() + 1);
  const QPoint inside = browser->cursorRect(cursor).center() + QPoint(2, 0);
  // The click goes to the viewport, the widget of a QTextBrowser that receives mouse events.
  QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, inside);
}

class HelpViewerTest : public testing::Test {
 protected:
  // The viewer is destroyed first, and deferred deletions are then delivered. Any top-level widget
  // still visible after that is reported as a window the test or the viewer left open.
  void TearDown() override {
    viewer_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
      EXPECT_FALSE(widget->isVisible()) << "left open: " << widget->windowTitle().toStdString();
    }
  }

  // Every test call goes through the public HtmlHelpA entry point. An owner of 0 means no owner
  // window.
  std::intptr_t Call(const std::string& file, std::uint32_t command, std::uintptr_t data = 0,
                     WindowHandle owner = 0) {
    return viewer_->HtmlHelpA(owner, file.c_str(), command, data);
  }

  static HelpWindow* Window(std::intptr_t handle) {
    // Maps a returned handle back to its widget. dynamic_cast gives null when that widget is not a
    // HelpWindow.
    return dynamic_cast<HelpWindow*>(WidgetForHandle(handle));
  }
  static TextPopup* Popup(std::intptr_t handle) { return dynamic_cast<TextPopup*>(WidgetForHandle(handle)); }

  // Declared before viewer_, so it is constructed before the viewer that receives it and destroyed
  // after it.
  ScriptedDialogs dialogs_;
  std::unique_ptr<HelpViewer> viewer_ = std::make_unique<HelpViewer>(dialogs_);
};

TEST_F(HelpViewerTest, ShowsATopicWithItsPictureAndStyleSheet) {
  const std::intptr_t handle = Call(kHelpFile, HH_DISPLAY_TOPIC, Data("start.htm"));
  ASSERT_NE(handle, 0);
  HelpWindow* window = Window(handle);
  ASSERT_NE(window, nullptr);
  // Waits until the window is on screen so that the grab below renders the page as shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), u"Viewer test window"_s);  // the default window type's caption
  EXPECT_EQ(window->CurrentTopic(), u"/start.htm"_s);
  EXPECT_TRUE(window->Browser()->toPlainText().contains(u"mérések és minták"_s));

  // The tolerance of 8 allows small changes in each channel when the picture is drawn.
  EXPECT_TRUE(HasPixelNear(window->Browser()->viewport()->grab().toImage(), QColor(255, 0, 0), 8))
      << "the picture red.png is not drawn";

  QTextCursor heading = window->Browser()->document()->find(u"Kezdőlap"_s);
  ASSERT_FALSE(heading.isNull());
  EXPECT_EQ(heading.charFormat().foreground().color(), QColor(u"#204a87"_s)) << "style.css not applied";
}

struct TopicCase {
  const char* name;
  std::string target;
  const char* topic;  // the data argument; may be null
  QString expected;
};

void PrintTo(const TopicCase& c, std::ostream* out) { *out << c.name; }

class HelpViewerTopicTest : public HelpViewerTest, public testing::WithParamInterface<TopicCase> {};

TEST_P(HelpViewerTopicTest, FindsTheTopic) {
  const TopicCase& c = GetParam();
  // target is appended to the file path, so "::/second.htm" and ">small" reach HtmlHelpA as part
  // of the file argument.
  const std::intptr_t handle = Call(kHelpFile + c.target, HH_DISPLAY_TOPIC, Data(c.topic));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Window(handle)->CurrentTopic(), c.expected);
}

// LetterCaseAndBackslash expects "SUB\Third.HTM" to reach "/sub/third.htm". WholePathInData
// expects only the part after "::" to count. WindowTypeDefaultTopic expects the "small" type's own
// default topic instead of the file's.
INSTANTIATE_TEST_SUITE_P(
    Targets, HelpViewerTopicTest,
    testing::Values(TopicCase{"DataTopic", "", "second.htm", u"/second.htm"_s},
                    TopicCase{"TopicInTarget", "::/second.htm", nullptr, u"/second.htm"_s},
                    TopicCase{"LetterCaseAndBackslash", "", "SUB\\Third.HTM", u"/sub/third.htm"_s},
                    TopicCase{"LeadingSlash", "", "/sub/third.htm", u"/sub/third.htm"_s},
                    TopicCase{"WholePathInData", "", "other.chm::/second.htm", u"/second.htm"_s},
                    TopicCase{"DefaultTopic", "", nullptr, u"/start.htm"_s},
                    TopicCase{"WindowTypeDefaultTopic", ">small", nullptr, u"/second.htm"_s},
                    TopicCase{"TopicAndWindowType", "::/sub/third.htm>small", nullptr, u"/sub/third.htm"_s}),
    [](const testing::TestParamInfo<TopicCase>& info) { return std::string(info.param.name); });

TEST_F(HelpViewerTest, HonoursTheWindowType) {
  const std::intptr_t main = Call(kHelpFile, HH_DISPLAY_TOPIC);
  // Same file, same command, different window type; the two handles must differ.
  const std::intptr_t small = Call(kHelpFile + ">small", HH_DISPLAY_TOPIC);
  ASSERT_NE(main, 0);
  ASSERT_NE(small, 0);
  EXPECT_NE(main, small) << "each window type has a window of its own";

  HelpWindow* window = Window(small);
  EXPECT_EQ(window->windowTitle(), u"Small window"_s);
  // The size comes from the small type's rectangle in viewertest.chm.
  EXPECT_EQ(window->geometry().size(), QSize(600, 400));
  EXPECT_FALSE(window->NavigationVisible()) << "the type is not tri-pane";
  EXPECT_TRUE(Window(main)->NavigationVisible());

  EXPECT_NE(Call(kHelpFile + ">unknown", HH_DISPLAY_TOPIC, Data("second.htm")), 0)
      << "an unknown window type opens a default window";
}

// owner is destroyed at the end of the test body. The help window, as its child, goes with it
// before TearDown looks for visible windows.
TEST_F(HelpViewerTest, ReusesItsWindowAndStaysInFrontOfTheOwner) {
  QWidget owner;
  owner.show();
  const WindowHandle ownerHandle = HandleForWidget(&owner);

  const std::intptr_t first = Call(kHelpFile, HH_DISPLAY_TOPIC, Data("second.htm"), ownerHandle);
  const std::intptr_t second = Call(kHelpFile, HH_DISPLAY_TOPIC, Data("start.htm"), ownerHandle);
  ASSERT_NE(first, 0);
  // The second call returns the same window and shows the new topic in it.
  EXPECT_EQ(first, second);
  EXPECT_EQ(Window(second)->CurrentTopic(), u"/start.htm"_s);
  EXPECT_EQ(Window(second)->parentWidget(), &owner);
  // The window keeps its owner as parent yet stays a top-level window of its own.
  EXPECT_TRUE(Window(second)->isWindow());
}

TEST_F(HelpViewerTest, AWindowTheUserClosedGivesWayToANewOne) {
  HelpWindow* first = Window(Call(kHelpFile, HH_DISPLAY_TOPIC));
  ASSERT_NE(first, nullptr);
  first->close();  // deleted once the event loop runs again
  // The first window is closed but not yet deleted when this call arrives.
  const std::intptr_t second = Call(kHelpFile, HH_DISPLAY_TOPIC, Data("second.htm"));
  ASSERT_NE(second, 0);
  // Delivering the pending deletion must leave the second window alive. This shows it is not the
  // closed one reused.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_NE(Window(second), nullptr);
  EXPECT_TRUE(Window(second)->isVisible());
  EXPECT_EQ(Window(second)->CurrentTopic(), u"/second.htm"_s);
}

TEST_F(HelpViewerTest, WindowRectanglesOfTheFileStayOnTheScreen) {
  const TempDir folder;
  // #STRINGS offsets: 1 "huge", 6 "far", 10 "tiny", 15 "fits".
  const QByteArray strings("\0huge\0far\0tiny\0fits\0", 20);
  // huge reaches beyond every side of most screens, far lies well off screen, tiny is 1 × 1, and
  // fits asks for 500 × 400.
  const QByteArray windows = WindowsObject({{1, -5000, -5000, 100'000, 100'000},
                                            {6, 100'000, 100'000, 100'600, 100'400},
                                            {10, 10, 10, 11, 11},
                                            {15, 40, 50, 540, 450}});
  const QString path = QString::fromStdString(folder.Path("windows.chm"));
  ASSERT_TRUE(WriteFile(path, SmallChm({{"/#STRINGS"_ba, strings},
                                        {"/#WINDOWS"_ba, windows},
                                        {"/a.htm"_ba, "<p>a</p>"_ba}})));
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Each of these three rectangles must come back inside the available area and no smaller than
  // 200 × 150.
  for (const char* type : {"huge", "far", "tiny"}) {
    HelpWindow* window = Window(Call(path.toStdString() + ">" + type, HH_DISPLAY_TOPIC));
    ASSERT_NE(window, nullptr) << type;
    // The window manager may still move the window by its frame.
    EXPECT_TRUE(area.contains(window->geometry().topLeft())) << type;
    EXPECT_LE(window->width(), area.width()) << type;
    EXPECT_LE(window->height(), area.height()) << type;
    EXPECT_GE(window->width(), 200) << type;
    EXPECT_GE(window->height(), 150) << type;
  }
  // A rectangle that already fits is kept exactly: 540 - 40 = 500 and 450 - 50 = 400.
  EXPECT_EQ(Window(Call(path.toStdString() + ">fits", HH_DISPLAY_TOPIC))->geometry(),
            QRect(40, 50, 500, 400));
}

// A window type without a rectangle: the window opens beside the window the user works in, on
// the side with more room, and never beyond the screen's available area.
TEST_F(HelpViewerTest, AWindowWithoutARectangleOpensBesideTheActiveWindow) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  enum class Side { Right, Left, ScreenEdge };
  // RoomOnTheRight puts the 150-pixel-wide window at the area's left edge. RoomOnTheLeft ends it
  // at the area's right edge, since its left is area.right() - 149. NoRoomOnEitherSide leaves only
  // 200 pixels on each side.
  const struct {
    const char* name;
    QRect main;
    Side side;
  } cases[] = {
      {"RoomOnTheRight", QRect(area.left(), area.top() + 50, 150, 200), Side::Right},
      {"RoomOnTheLeft", QRect(area.right() - 149, area.top() + 50, 150, 200), Side::Left},
      {"NoRoomOnEitherSide", QRect(area.left() + 200, area.top() + 50, area.width() - 400, 200), Side::ScreenEdge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget main;
    main.setGeometry(c.main);
    main.show();
    // The help window is placed next to the active window, so the test waits until main really is
    // active.
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    HelpWindow* window = Window(Call(kHelpFile + ">unknown", HH_DISPLAY_TOPIC));
    ASSERT_NE(window, nullptr);
    const QRect help = window->geometry();
    EXPECT_TRUE(area.contains(help)) << help.x() << ',' << help.y() << ' ' << help.width() << 'x' << help.height();
    switch (c.side) {
      case Side::Right:
        // Comparing against the frame geometry makes the window frame of main count as occupied.
        EXPECT_GT(help.left(), main.frameGeometry().right());
        break;
      case Side::Left:
        EXPECT_LT(help.right(), main.frameGeometry().left());
        break;
      case Side::ScreenEdge:  // as far to the side as the screen lets it
        EXPECT_EQ(help.right(), area.right());
        break;
    }
    // Closing and deleting the help window makes the next case get a newly placed window instead
    // of this one.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

TEST_F(HelpViewerTest, FollowsLinks) {
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_TOPIC, Data("start.htm")));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  QTextBrowser* browser = window->Browser();

  ClickLink(browser, u"második oldalra"_s);
  EXPECT_EQ(window->CurrentTopic(), u"/second.htm"_s);
  EXPECT_TRUE(browser->toPlainText().contains(u"kakadu"_s));

  // Going back returns to start.htm, which holds the link to the third page.
  browser->backward();
  ClickLink(browser, u"harmadik oldalra"_s);
  EXPECT_EQ(window->CurrentTopic(), u"/sub/third.htm"_s);

  ClickLink(browser, u"Vissza a kezdőlapra"_s);  // "../start.htm" from a subfolder
  EXPECT_EQ(window->CurrentTopic(), u"/start.htm"_s);

  ClickLink(browser, u"második oldal végére"_s);
  EXPECT_EQ(window->CurrentTopic(), u"/second.htm"_s);
  EXPECT_EQ(browser->source().fragment(), u"vege"_s);
}

TEST_F(HelpViewerTest, FollowsItsLinksWithWindowsPaths) {
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_TOPIC, Data("sub/third.htm")));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  ClickLink(window->Browser(), u"másik súgófájl"_s);
  // Clicking a link that names another help file leaves the current topic unchanged.
  EXPECT_EQ(window->CurrentTopic(), u"/sub/third.htm"_s) << "a link into another help file is not followed";
  ClickLink(window->Browser(), u"Windows-útvonallal"_s);
  EXPECT_EQ(window->CurrentTopic(), u"/second.htm"_s);
}

TEST_F(HelpViewerTest, ReadsTheContents) {
  const std::intptr_t handle = Call(kHelpFile, HH_DISPLAY_TOC);
  ASSERT_NE(handle, 0);
  HelpWindow* window = Window(handle);
  EXPECT_EQ(window->CurrentPane(), HelpWindow::Pane::Contents);
  EXPECT_EQ(window->CurrentTopic(), u"/start.htm"_s);

  const QTreeWidget* tree = window->ContentsTree();
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* book = tree->topLevelItem(0);
  EXPECT_EQ(book->text(0), u"Kezdőlap"_s);
  ASSERT_EQ(book->childCount(), 2);
  EXPECT_EQ(book->child(0)->text(0), u"Második oldal"_s);
  EXPECT_EQ(book->child(1)->text(0), u"Harmadik oldal"_s);

  // Emitting the signal directly stands in for a double-click or Enter on the item.
  Q_EMIT window->ContentsTree()->itemActivated(book->child(1), 0);
  EXPECT_EQ(window->CurrentTopic(), u"/sub/third.htm"_s);
}

TEST_F(HelpViewerTest, TheContentsTreeFollowsThePageShown) {
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_TOC));
  ASSERT_NE(window, nullptr);
  const auto selected = [window] {
    const QTreeWidgetItem* item = window->ContentsTree()->currentItem();
    return item == nullptr ? QString() : item->text(0);
  };
  EXPECT_EQ(selected(), u"Kezdőlap"_s);
  ASSERT_TRUE(window->ShowTopic(u"second.htm"_s));
  EXPECT_EQ(selected(), u"Második oldal"_s);
  ASSERT_TRUE(window->ShowTopic(u"sub/third.htm"_s));
  EXPECT_EQ(selected(), u"Harmadik oldal"_s);
  // Moving back through the browser's history must move the tree's selection as well.
  window->Browser()->backward();
  EXPECT_EQ(window->CurrentTopic(), u"/second.htm"_s);
  EXPECT_EQ(selected(), u"Második oldal"_s);
}

TEST_F(HelpViewerTest, ContentsShowTheTopicOfTheFileArgumentUnlessDataNamesOne) {
  HelpWindow* window = Window(Call(kHelpFile + "::/second.htm", HH_DISPLAY_TOC));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPane(), HelpWindow::Pane::Contents);
  EXPECT_EQ(window->CurrentTopic(), u"/second.htm"_s);
  // Data naming a topic wins over the topic in the file argument, and the same window is reused.
  EXPECT_EQ(Window(Call(kHelpFile + "::/second.htm", HH_DISPLAY_TOC, Data("sub/third.htm"))), window);
  EXPECT_EQ(window->CurrentTopic(), u"/sub/third.htm"_s);
}

TEST_F(HelpViewerTest, ReadsTheIndex) {
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_INDEX));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPane(), HelpWindow::Pane::Index);
  QStringList entries;
  for (int row = 0; row < window->IndexList()->count(); ++row) {
    entries.append(window->IndexList()->item(row)->text());
  }
  // "harmadik" is a subentry of "oldalak" and is listed after it, indented by four spaces.
  EXPECT_EQ(entries, (QStringList{u"kakadu"_s, u"mérés"_s, u"oldalak"_s, u"    harmadik"_s}));

  // A keyword given with the command is typed into the field; Enter shows its topic.
  EXPECT_EQ(Call(kHelpFile, HH_DISPLAY_INDEX, Data("mé")), HandleForWidget(window));
  // The partial keyword "mé" selects the first entry starting with it, "mérés". Pressing Enter
  // then shows that entry's topic.
  EXPECT_EQ(window->IndexField()->text(), u"mé"_s);
  ASSERT_NE(window->IndexList()->currentItem(), nullptr);
  EXPECT_EQ(window->IndexList()->currentItem()->text(), u"mérés"_s);
  QTest::keyClick(window->IndexField(), Qt::Key_Return);
  EXPECT_EQ(window->CurrentTopic(), u"/start.htm"_s);
}

struct SearchCase {
  const char* name;
  const char* query;
  QStringList titles;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

class HelpViewerSearchTest : public HelpViewerTest, public testing::WithParamInterface<SearchCase> {};

TEST_P(HelpViewerSearchTest, ListsTheTopicsThatHoldTheWords) {
  HH_FTS_QUERY query;
  // cbStruct gets the published size of the structure, and fExecute asks for the search to run at
  // once.
  query.cbStruct = kHhFtsQueryPublishedSize;
  query.pszSearchQuery = GetParam().query;
  query.fExecute = 1;
  query.pszWindow = "";
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_SEARCH, Data(&query)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPane(), HelpWindow::Pane::Search);
  QStringList titles;
  for (int row = 0; row < window->SearchResults()->count(); ++row) {
    titles.append(window->SearchResults()->item(row)->text());
  }
  EXPECT_EQ(titles, GetParam().titles);
}

// WordBeginning finds "mérések" in start.htm from "mérés". EveryWordMustMatch finds nothing
// because "kakadu" and "almafa" sit in different topics. The order of SeveralTopics is compared
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Queries, HelpViewerSearchTest,
    testing::Values(SearchCase{"OneWord", "kakadu", {u"Második oldal"_s}},
                    SearchCase{"LetterCase", "ALMAFA", {u"Harmadik oldal"_s}},
                    SearchCase{"WordBeginning", "mérés", {u"Kezdőlap"_s}},
                    SearchCase{"EveryWordMustMatch", "kakadu almafa", {}},
                    SearchCase{"SeveralTopics", "vissza", {u"Harmadik oldal"_s, u"Második oldal"_s}},
                    SearchCase{"NoMatch", "zsiráf", {}}),
    [](const testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.name); });

TEST_F(HelpViewerTest, SearchRunsFromTheField) {
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_SEARCH));
  ASSERT_NE(window, nullptr);
  QTest::keyClicks(window->SearchField(), u"szilvafa"_s);
  QTest::keyClick(window->SearchField(), Qt::Key_Return);
  ASSERT_EQ(window->SearchResults()->count(), 1);
  // Emitting itemActivated stands in for the user opening the single result.
  Q_EMIT window->SearchResults()->itemActivated(window->SearchResults()->item(0));
  EXPECT_EQ(window->CurrentTopic(), u"/sub/third.htm"_s);

  // Pressing Enter with a word found nowhere empties the list and sets the status text.
  window->SearchField()->setText(u"zsiráf"_s);
  QTest::keyClick(window->SearchField(), Qt::Key_Return);
  EXPECT_EQ(window->SearchResults()->count(), 0);
  EXPECT_EQ(window->SearchStatus()->text(), u"Nincs találat."_s);
}

TEST_F(HelpViewerTest, EveryQuerySetsTheTitlesOnlyMode) {
  HH_FTS_QUERY titles;
  titles.pszSearchQuery = "kakadu";  // in the text of "Második oldal", not in its title
  titles.fTitleOnly = 1;
  titles.fExecute = 1;
  HelpWindow* window = Window(Call(kHelpFile, HH_DISPLAY_SEARCH, Data(&titles)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->SearchResults()->count(), 0);

  HH_FTS_QUERY text;  // no query: the field keeps "kakadu", the mode changes
  // The second query carries no text and no title-only flag. The field keeps "kakadu", and the
  // next search covers the topic text again.
  EXPECT_EQ(Window(Call(kHelpFile, HH_DISPLAY_SEARCH, Data(&text))), window);
  EXPECT_EQ(window->SearchField()->text(), u"kakadu"_s);
  QTest::keyClick(window->SearchField(), Qt::Key_Return);
  ASSERT_EQ(window->SearchResults()->count(), 1);
  EXPECT_EQ(window->SearchResults()->item(0)->text(), u"Második oldal"_s);
}

// Only the size and the keywords are set here; each test fills in the other fields it needs.
HH_AKLINK Link(const char* keywords) {
  HH_AKLINK link;
  link.cbStruct = kHhAklinkPublishedSize;
  link.pszKeywords = keywords;
  return link;
}

TEST_F(HelpViewerTest, KeywordLookupShowsTheKeywordsTopic) {
  // The keywords are separated by ";". The first one is missing, and the second is matched
  // regardless of letter case. The field then shows it as given.
  HH_AKLINK link = Link("nincs ilyen; KAKADU");
  const std::intptr_t handle = Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Window(handle)->CurrentTopic(), u"/second.htm"_s);
  EXPECT_EQ(Window(handle)->IndexField()->text(), u"KAKADU"_s);

  // A subentry such as "harmadik" is found as well.
  HH_AKLINK nested = Link("harmadik");
  EXPECT_EQ(Window(Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&nested)))->CurrentTopic(), u"/sub/third.htm"_s);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(HelpViewerTest, KeywordNotFoundShowsTheMessage) {
  HH_AKLINK link = Link("zsiráf");
  link.pszMsgText = "Nincs ilyen kulcsszó.";
  link.pszMsgTitle = "Keresés";
  // With only a message to fall back on, the lookup returns 0 and opens no window.
  EXPECT_EQ(Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link)), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].title, "Keresés");
  EXPECT_EQ(dialogs_.messages[0].text, "Nincs ilyen kulcsszó.");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::Exclamation);
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());
}

TEST_F(HelpViewerTest, KeywordNotFoundGoesToTheDefaultUrl) {
  HH_AKLINK link = Link("zsiráf");
  link.pszUrl = "sub/third.htm";
  // With no match, the default URL given in the link is shown instead.
  const std::intptr_t handle = Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Window(handle)->CurrentTopic(), u"/sub/third.htm"_s);
  EXPECT_TRUE(dialogs_.messages.empty());
}

struct FallbackCase {
  const char* name;
  std::string url;
  std::int32_t indexOnFail;
  HelpWindow::Pane pane;
  // For the index pane only the typed keyword is checked.
  QString topic;  // empty: the index pane's topic is not checked
};

void PrintTo(const FallbackCase& c, std::ostream* out) { *out << c.name; }

class KeywordFallbackTest : public HelpViewerTest, public testing::WithParamInterface<FallbackCase> {};

// The message is the last resort: a default topic or the index comes first.
TEST_P(KeywordFallbackTest, MessageComesLast) {
  const FallbackCase& c = GetParam();
  HH_AKLINK link = Link("zsiráf");
  link.pszUrl = c.url.c_str();
  link.pszMsgText = "Nincs ilyen kulcsszó.";
  link.fIndexOnFail = c.indexOnFail;
  HelpWindow* window = Window(Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentPane(), c.pane);
  if (c.pane == HelpWindow::Pane::Index) {
    EXPECT_EQ(window->IndexField()->text(), u"zsiráf"_s);
  } else {
    EXPECT_EQ(window->CurrentTopic(), c.topic);
  }
  EXPECT_TRUE(dialogs_.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Fallbacks, KeywordFallbackTest,
    testing::Values(FallbackCase{"DefaultUrlBeforeMessage", "sub/third.htm", 0, HelpWindow::Pane::Contents,
                                 u"/sub/third.htm"_s},
                    FallbackCase{"WholeUrlBeforeMessage", kHelpFile + "::/second.htm", 0,
                                 HelpWindow::Pane::Contents, u"/second.htm"_s},
                    FallbackCase{"IndexBeforeUrlAndMessage", "sub/third.htm", 1, HelpWindow::Pane::Index, {}}),
    [](const testing::TestParamInfo<FallbackCase>& info) { return std::string(info.param.name); });

TEST_F(HelpViewerTest, KeywordNotFoundWithNothingElseShowsNothing) {
  HH_AKLINK link = Link("zsiráf");
  // No URL, no message and no index: nothing opens. Null keywords and null data are turned away
  // the same way.
  EXPECT_EQ(Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link)), 0);
  HH_AKLINK absent = Link(nullptr);
  EXPECT_EQ(Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&absent)), 0);
  EXPECT_EQ(Call(kHelpFile, HH_KEYWORD_LOOKUP, 0), 0);
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());

  // The same failed lookup with fIndexOnFail set opens the index pane.
  link.fIndexOnFail = 1;
  const std::intptr_t handle = Call(kHelpFile, HH_KEYWORD_LOOKUP, Data(&link));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Window(handle)->CurrentPane(), HelpWindow::Pane::Index);
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(HelpViewerTest, ALinkLookup) {
  HH_AKLINK link = Link("Tollak");
  // pszWindow picks the window type in which the A-link topic is shown.
  link.pszWindow = "small";
  const std::intptr_t handle = Call(kHelpFile, HH_ALINK_LOOKUP, Data(&link));
  ASSERT_NE(handle, 0);
  EXPECT_EQ(Window(handle)->CurrentTopic(), u"/second.htm"_s);
  EXPECT_EQ(Window(handle)->windowTitle(), u"Small window"_s);

  HH_AKLINK missing = Link("kakadu");  // an index keyword, not an A-link name
  missing.pszMsgText = "Nincs ilyen témakör.";
  EXPECT_EQ(Call(kHelpFile, HH_ALINK_LOOKUP, Data(&missing)), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Nincs ilyen témakör.");
  // The message has no title of its own, so the help file's title is used.
  EXPECT_EQ(dialogs_.messages[0].title, "Viewer test") << "the help file's title stands in for a missing one";
}

TEST_F(HelpViewerTest, HelpContextMapsNumbersThroughTheAliases) {
  // Context numbers are mapped to topics through the help file's aliases. 999 has no alias and
  // gives 0.
  const std::intptr_t start = Call(kHelpFile, HH_HELP_CONTEXT, 100);
  ASSERT_NE(start, 0);
  EXPECT_EQ(Window(start)->CurrentTopic(), u"/start.htm"_s);
  EXPECT_EQ(Window(Call(kHelpFile, HH_HELP_CONTEXT, 300))->CurrentTopic(), u"/sub/third.htm"_s);
  EXPECT_EQ(Window(Call(kHelpFile + ">small", HH_HELP_CONTEXT, 200))->windowTitle(), u"Small window"_s);
  EXPECT_EQ(Call(kHelpFile, HH_HELP_CONTEXT, 999), 0);
}

HH_POPUP PopupFor(std::uint32_t id, const char* text) {
  HH_POPUP popup;
  popup.cbStruct = kHhPopupPublishedSize;
  popup.idString = id;
  popup.pszText = text;
  // Every popup built here is placed at (120, 80), which the first popup test checks.
  popup.pt = {120, 80};
  popup.rcMargins = {-1, -1, -1, -1};
  popup.pszFont = "Arial, 10, ascii, ";
  return popup;
}

TEST_F(HelpViewerTest, PopupFromTheHelpFileWithColoursFontAndMargins) {
  HH_POPUP popup = PopupFor(2, nullptr);
  // COLORREF stores 0x00BBGGRR, so 0xFF is red only and 0xFFFF00 is full green plus full blue.
  popup.clrForeground = 0x000000FF;  // COLORREF red
  popup.clrBackground = 0x00FFFF00;  // COLORREF cyan
  popup.rcMargins = {20, 20, 20, 20};
  popup.pszFont = "Arial, 14, ascii, Bold Italic ";
  // The text comes from popups.txt inside the help file, and idString 2 selects the second text.
  const std::intptr_t handle = Call(kHelpFile + "::/popups.txt", HH_DISPLAY_TEXT_POPUP, Data(&popup));
  ASSERT_NE(handle, 0);
  TextPopup* shown = Popup(handle);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
  EXPECT_EQ(shown->Text(), u"A második felugró szöveg\nkét sorban."_s);
  EXPECT_EQ(shown->pos(), QPoint(120, 80));
  EXPECT_EQ(shown->Style().margins, QMargins(20, 20, 20, 20));
  EXPECT_EQ(shown->font().family(), u"Arial"_s);
  EXPECT_EQ(shown->font().pointSize(), 14);
  EXPECT_TRUE(shown->font().bold());
  EXPECT_TRUE(shown->font().italic());
  EXPECT_FALSE(shown->font().underline());

  const QImage image = shown->grab().toImage();
  // The point (10, 10) lies inside the 20-pixel margin, where only the background is drawn.
  EXPECT_EQ(image.pixelColor(10, 10), QColor(0, 255, 255)) << "the margin shows the background";
  EXPECT_TRUE(HasPixelNear(image, QColor(255, 0, 0), 10)) << "no text drawn in the foreground colour";
}

TEST_F(HelpViewerTest, PopupWithLiteralTextAndDefaultLook) {
  HH_POPUP popup = PopupFor(0, "Egy kis szöveg.");
  const std::intptr_t handle = Call("", HH_DISPLAY_TEXT_POPUP, Data(&popup));
  ASSERT_NE(handle, 0);
  // QPointer follows the popup, which the next call is expected to hide.
  const QPointer<TextPopup> shown = Popup(handle);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Text(), u"Egy kis szöveg."_s);
  // Colours of 0 and 0 would hide the text; the viewer falls back to its defaults.
  EXPECT_EQ(shown->Style().text, QColor(0, 0, 0));
  EXPECT_EQ(shown->Style().background, QColor(0xFF, 0xFF, 0xE1));

  // A null file works as an empty one; the next popup replaces the first.
  const std::intptr_t next = viewer_->HtmlHelpA(0, nullptr, HH_DISPLAY_TEXT_POPUP, Data(&popup));
  ASSERT_NE(next, 0);
  EXPECT_FALSE(shown->isVisible());
  EXPECT_EQ(viewer_->OpenWindows().size(), 1);
}

TEST_F(HelpViewerTest, PopupThatHasNoTextShowsNothing) {
  HH_POPUP missingId = PopupFor(77, nullptr);
  // An id the text file lacks, a text file the help file lacks, a file argument without "::" and
  // id 1, empty literal text, and null data each return 0.
  EXPECT_EQ(Call(kHelpFile + "::/popups.txt", HH_DISPLAY_TEXT_POPUP, Data(&missingId)), 0);
  HH_POPUP missingFile = PopupFor(1, nullptr);
  EXPECT_EQ(Call(kHelpFile + "::/nincs.txt", HH_DISPLAY_TEXT_POPUP, Data(&missingFile)), 0);
  EXPECT_EQ(Call(kHelpFile, HH_DISPLAY_TEXT_POPUP, Data(&missingFile)), 0);
  HH_POPUP empty = PopupFor(0, "");
  EXPECT_EQ(Call("", HH_DISPLAY_TEXT_POPUP, Data(&empty)), 0);
  EXPECT_EQ(Call("", HH_DISPLAY_TEXT_POPUP, 0), 0);
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());
}

TEST_F(HelpViewerTest, CloseAllClosesEveryWindow) {
  const std::intptr_t window = Call(kHelpFile, HH_DISPLAY_TOPIC);
  const std::intptr_t small = Call(kHelpFile + ">small", HH_DISPLAY_TOPIC);
  HH_POPUP popup = PopupFor(1, nullptr);
  const std::intptr_t shown = Call(kHelpFile + "::/popups.txt", HH_DISPLAY_TEXT_POPUP, Data(&popup));
  ASSERT_NE(window, 0);
  ASSERT_NE(small, 0);
  ASSERT_NE(shown, 0);
  // Two help windows and one popup count as three open windows.
  EXPECT_EQ(viewer_->OpenWindows().size(), 3);

  // HH_CLOSE_ALL itself returns 0 and empties the open list at once. The widgets themselves are
  // deleted only when deferred deletions are delivered.
  EXPECT_EQ(viewer_->HtmlHelpA(0, "", HH_CLOSE_ALL, 0), 0);
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(WidgetForHandle(window), nullptr);
  EXPECT_EQ(WidgetForHandle(small), nullptr);
  EXPECT_EQ(WidgetForHandle(shown), nullptr);

  // The viewer opens new windows afterwards.
  EXPECT_NE(Call(kHelpFile, HH_DISPLAY_TOPIC), 0);
}

TEST_F(HelpViewerTest, UnknownCommandsReturnZero) {
  // None of these command numbers is handled, and none may open a window.
  for (const std::uint32_t command : {4u, 5u, 12u, 16u, 17u, 20u, 0x1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(Call(kHelpFile, command, Data("start.htm")), 0) << command;
  }
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());
}

TEST_F(HelpViewerTest, NothingToShowReturnsZero) {
  const TempDir folder;
  // One file starts like a help file but holds nothing else, and the other is empty; both must be
  // refused.
  const std::string notHelp = folder.MakeFile("not-help.chm", "ITSF but nothing else of a help file");
  const std::string empty = folder.MakeFile("empty.chm");

  struct Case {
    const char* name;
    std::string file;
    std::uint32_t command;
    const char* topic;
  };
  const std::vector<Case> cases{
      {"missing file", folder.Path("missing.chm"), HH_DISPLAY_TOPIC, nullptr},
      {"missing file, contents", folder.Path("missing.chm"), HH_DISPLAY_TOC, nullptr},
      {"folder", folder.Path(), HH_DISPLAY_TOPIC, nullptr},
      {"not a help file", notHelp, HH_DISPLAY_TOPIC, nullptr},
      {"empty file", empty, HH_DISPLAY_INDEX, nullptr},
      {"missing topic", kHelpFile, HH_DISPLAY_TOPIC, "nincs.htm"},
      {"missing topic in target", kHelpFile + "::/nincs.htm", HH_DISPLAY_TOPIC, nullptr},
      {"missing topic, contents", kHelpFile, HH_DISPLAY_TOC, "nincs.htm"},
      {"missing topic in target, contents", kHelpFile + "::/nincs.htm", HH_DISPLAY_TOC, nullptr},
      {"not a topic", kHelpFile, HH_DISPLAY_TOPIC, "#SYSTEM"},
      {"empty name", "", HH_DISPLAY_TOPIC, nullptr},
  };
  // Each case must return 0 without opening a window or showing a message.
  for (const Case& c : cases) {
    EXPECT_EQ(Call(c.file, c.command, Data(c.topic)), 0) << c.name;
  }
  EXPECT_EQ(viewer_->HtmlHelpA(0, nullptr, HH_DISPLAY_TOPIC, 0), 0);
  EXPECT_TRUE(viewer_->OpenWindows().isEmpty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

struct TargetCase {
  const char* name;
  const char* target;
  HelpTarget expected;
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class ParseHelpTargetTest : public testing::TestWithParam<TargetCase> {};

TEST_P(ParseHelpTargetTest, SplitsFileTopicAndWindow) {
  const HelpTarget target = ParseHelpTarget(GetParam().target);
  EXPECT_EQ(target.file, GetParam().expected.file);
  EXPECT_EQ(target.topic, GetParam().expected.topic);
  EXPECT_EQ(target.window, GetParam().expected.window);
}

// The "ms-its:" prefix is dropped from the file. Upper-case letters in the file are kept. A ">"
// inside a folder name does not split off a window type. Null and empty targets give three empty
// parts.
INSTANTIATE_TEST_SUITE_P(
    Targets, ParseHelpTargetTest,
    testing::Values(
        TargetCase{"File", "/a/Sugo.chm", {"/a/Sugo.chm", {}, {}}},
        TargetCase{"Topic", "/a/Sugo.chm::/WhatTopic.txt", {"/a/Sugo.chm", u"/WhatTopic.txt"_s, {}}},
        TargetCase{"Window", "/a/Sugo.chm>main", {"/a/Sugo.chm", {}, u"main"_s}},
        TargetCase{"Both", "/a/Sugo.chm::/x/y.htm>main", {"/a/Sugo.chm", u"/x/y.htm"_s, u"main"_s}},
        TargetCase{"UpperCase", "/a/SUGO.CHM::/x.htm", {"/a/SUGO.CHM", u"/x.htm"_s, {}}},
        TargetCase{"Prefix", "ms-its:/a/s.chm::/x.htm", {"/a/s.chm", u"/x.htm"_s, {}}},
        TargetCase{"GreaterThanInFolder", "/a>b/s.chm", {"/a>b/s.chm", {}, {}}},
        TargetCase{"Null", nullptr, {{}, {}, {}}}, TargetCase{"Empty", "", {{}, {}, {}}}),
    [](const testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace meresszim
