// The program's help file as built: its start topic, a popup text for every control, and no
// broken link, picture, contents or index entry.
#include <gtest/gtest.h>

#include <QCollator>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "helpviewer/help_file.h"
#include "helpviewer/help_viewer.h"
#include "helpviewer/html_scan.h"
#include "helpviewer/window_registry.h"
#include "ui/layout.h"

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

// The path comes from the MERESSZIM_SUGO_CHM macro, which the build defines, so every test here
// reads the one help file that ships with the program.
const char* const kSugo = MERESSZIM_SUGO_CHM;

// Fails the running test on any message box or yes/no question, so a viewer that reports a problem
// instead of showing it cannot pass quietly; OpenFile only returns an empty string.
class NoDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
    ADD_FAILURE() << "message " << title << ": " << text;
  }
  std::string OpenFile(const OpenFileRequest&) override { return {}; }
  bool AskYesNo(const std::string& title, const std::string&, MessageIcon) override {
    ADD_FAILURE() << "question " << title;
    return false;
  }
};

class SugoChmTest : public testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body runs, so file_ is non-null in every test
  // body below.
  void SetUp() override {
    file_ = HelpFile::Open(kSugo);
    ASSERT_TRUE(file_) << kSugo;
  }
  std::shared_ptr<HelpFile> file_;
};

TEST_F(SugoChmTest, OpensAtTheStartTopic) {
  NoDialogs dialogs;
  HelpViewer viewer(dialogs);
  // As in the HtmlHelp API, the topic name travels as an integer-sized argument, so the literal's
  // address is cast to uintptr_t; a zero handle means no window was opened.
  const std::intptr_t handle =
      viewer.HtmlHelpA(0, kSugo, HH_DISPLAY_TOPIC, reinterpret_cast<std::uintptr_t>("Sugo.htm"));
  ASSERT_NE(handle, 0);
  // The returned handle leads back to its widget only through the window registry; the
  // dynamic_cast then checks that it is a HelpWindow.
  const auto* window = dynamic_cast<HelpWindow*>(WidgetForHandle(handle));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentTopic(), u"/Sugo.htm"_s);
  EXPECT_EQ(window->windowTitle(), u"Mérések szimulációja – Súgó"_s);
  EXPECT_GT(window->ContentsTree()->topLevelItemCount(), 0);
  EXPECT_GT(window->IndexList()->count(), 20);
  // An empty name asks for the file's default window type; the optional is dereferenced without a
  // check, so the file must have one.
  EXPECT_EQ(file_->DefaultTopic(*file_->FindWindowType(QString())), u"/Sugo.htm"_s);
}

// Every control of both windows, as their layout tables give them, except the hidden Text1.
TEST_F(SugoChmTest, EveryControlHasAPopupText) {
  // Each control is kept with a "FormN.name" label, which appears only in failure messages, and
  // its whatsThisHelpID.
  std::vector<std::pair<std::string, std::uint32_t>> controls;
  for (const ControlSpec& spec : kForm1Controls) {
    if (spec.name != "Text1") controls.emplace_back("Form1." + std::string(spec.name), spec.whatsThisHelpID);
  }
  for (const ControlSpec& spec : kForm2Controls) {
    controls.emplace_back("Form2." + std::string(spec.name), spec.whatsThisHelpID);
  }
  const QString popupFile = QString::fromLatin1(whats_this::kPopupFile);
  std::set<std::uint32_t> used;
  for (const auto& [name, popup] : controls) {
    // Each text must exist and be longer than 20 characters, so a one-word placeholder fails.
    const std::optional<QString> text = file_->PopupText(popupFile, popup);
    EXPECT_TRUE(text.has_value() && text->size() > 20) << name;
    used.insert(popup);
  }
  // No text in the file is left without a control.
  for (std::uint32_t id = 1; id < 1000; ++id) {
    // Ids 1 to 999 are probed; every id that has a text must belong to one of the controls
    // collected above.
    if (file_->PopupText(popupFile, id).has_value()) {
      EXPECT_TRUE(used.contains(id)) << "popup " << id << " belongs to no control";
    }
  }
}

TEST_F(SugoChmTest, EveryLinkPictureAndStyleSheetIsInTheFile) {
  const QStringList topics = file_->Topics();
  EXPECT_GE(topics.size(), 9);
  for (const QString& topic : topics) {
    const QString html = DecodeHtmlBytes(file_->Read(topic).value_or(QByteArray()));
    EXPECT_FALSE(HtmlTitle(html).isEmpty()) << topic.toStdString();
    ForEachTag(html, [this, &topic](const HtmlTag& tag) {
      // Only img src, a href and link href are references; any other tag gives an empty string and
      // is skipped.
      const QString reference = tag.name == u"img"                        ? tag.attributes.value(u"src"_s)
                                : tag.name == u"a" || tag.name == u"link" ? tag.attributes.value(u"href"_s)
                                                                          : QString();
      // A scheme of two or more letters, such as http or mailto, marks an outside link; a
      // one-letter scheme is still checked as a path in the file.
      if (reference.isEmpty() || QUrl(reference).scheme().size() > 1) {
        return;
      }
      // Resolving against "chm:" plus the topic makes relative references start from the topic's
      // folder: topic "/Sugo.htm" with "ablak.htm#top" gives path "/ablak.htm" and fragment "top".
      const QUrl target = QUrl(u"chm:"_s + topic).resolved(QUrl(reference));
      const std::optional<QString> stored = file_->Resolve(target.path());
      // An ASSERT inside the lambda returns only from the lambda, so ForEachTag goes on to the
      // next tag after a failure.
      ASSERT_TRUE(stored.has_value()) << topic.toStdString() << " -> " << reference.toStdString();
      if (target.hasFragment()) {
        // The anchor is found by plain text search for name="…" or id="…" in double quotes.
        const QString page = DecodeHtmlBytes(file_->Read(*stored).value_or(QByteArray()));
        EXPECT_TRUE(page.contains(u"name=\""_s + target.fragment() + u'"') ||
                    page.contains(u"id=\""_s + target.fragment() + u'"'))
            << topic.toStdString() << " -> " << reference.toStdString();
      }
    });
  }
}

// Recurses into children, so nested entries are checked too; every entry must name at least one
// topic, and each topic must resolve to a stored object.
void ExpectTopicsResolve(const HelpFile& file, const std::vector<SitemapEntry>& entries, const char* what) {
  for (const SitemapEntry& entry : entries) {
    EXPECT_FALSE(entry.topics.empty()) << what << ": " << entry.name.toStdString();
    for (const SitemapTopic& topic : entry.topics) {
      EXPECT_TRUE(file.Resolve(topic.local).has_value()) << what << ": " << topic.local.toStdString();
    }
    ExpectTopicsResolve(file, entry.children, what);
  }
}

TEST_F(SugoChmTest, ContentsAndIndexLeadToTopics) {
  // value_or gives a default-constructed WindowType when the file has no default one, so the
  // asserts below still report.
  const WindowType type = file_->FindWindowType(QString()).value_or(WindowType{});
  ASSERT_FALSE(file_->Contents(type).empty());
  ASSERT_FALSE(file_->Index(type).empty());
  ExpectTopicsResolve(*file_, file_->Contents(type), "contents");
  ExpectTopicsResolve(*file_, file_->Index(type), "index");
}

TEST_F(SugoChmTest, ContextNumbersLeadToTheirTopics) {
  namespace t = help_topics;
  const std::pair<std::uint32_t, QString> topics[] = {
      {t::Sugo, u"/Sugo.htm"_s},
      {t::Ablak, u"/ablak.htm"_s},
      {t::EgyediMeres, u"/egyedi_meres.htm"_s},
      {t::Eredmenyfajl, u"/eredmenyfajl.htm"_s},
      {t::Sorozat, u"/sorozat.htm"_s},
      {t::Oszlopok, u"/oszlopok.htm"_s},
      {t::Uzenetek, u"/uzenetek.htm"_s},
      {t::Eszkozok, u"/eszkozok.htm"_s},
      {t::SugoHasznalata, u"/sugo_hasznalata.htm"_s},
  };
  for (const auto& [id, topic] : topics) {
    EXPECT_EQ(file_->TopicForContext(id), topic) << id;
  }
}

// Students type without accents as often as with them.
TEST_F(SugoChmTest, SearchFindsTopicsTypedWithoutAccents) {
  for (const QString& query : {u"eredmenyfajl"_s, u"EREDMÉNYFÁJL"_s, u"eredményfájl"_s}) {
    const std::vector<WordIndex::Hit> hits = file_->Words().Search(query);
    const bool found = std::any_of(hits.begin(), hits.end(),
                                   [](const WordIndex::Hit& hit) { return hit.path == u"/eredmenyfajl.htm"_s; });
    EXPECT_TRUE(found) << query.toStdString();
  }
}

}  // namespace
}  // namespace meresszim

namespace meresszim {
namespace {

// The index is in Hungarian order whatever the user's locale ("Fájl bezárása" before
// "faktorok"), and a keyword typed without its accents finds its entry, as the search does.
TEST_F(SugoChmTest, TheIndexIsInHungarianOrderAndTypeAheadIgnoresAccents) {
  EXPECT_EQ(file_->Language().language(), QLocale::Hungarian);
  NoDialogs dialogs;
  HelpViewer viewer(dialogs);
  auto* window = dynamic_cast<HelpWindow*>(WidgetForHandle(viewer.HtmlHelpA(0, kSugo, HH_DISPLAY_INDEX, 0)));
  ASSERT_NE(window, nullptr);
  QStringList keywords;
  for (int row = 0; row < window->IndexList()->count(); ++row) {
    const QString entry = window->IndexList()->item(row)->text();
    // Rows that start with a space are sub-entries under a keyword; only top-level keywords are
    // checked for order.
    if (!entry.startsWith(u' ')) keywords.append(entry);
  }
  // Case-insensitive with numeric mode, matching the collator's order rather than code points.
  QCollator hungarian{QLocale(QLocale::Hungarian)};
  hungarian.setCaseSensitivity(Qt::CaseInsensitive);
  hungarian.setNumericMode(true);
  // is_sorted with a strict less-than lets equal neighbours pass.
  EXPECT_TRUE(std::is_sorted(keywords.begin(), keywords.end(),
                             [&](const QString& a, const QString& b) { return hungarian.compare(a, b) < 0; }))
      << keywords.join(u" | "_s).toStdString();
  ASSERT_TRUE(keywords.contains(u"Fájl bezárása"_s));
  // With case folded but code points compared, á would come after k and this pair would be
  // reversed.
  EXPECT_LT(keywords.indexOf(u"Fájl bezárása"_s), keywords.indexOf(u"faktorok"_s));

  const struct {
    const char* typed;
    const char* selected;
  } cases[] = {{"fajl", "Fájl bezárása"}, {"FAJL M", "Fájl megnyitása..."}, {"fak", "faktorok"}, {"foab", "főablak"},
               {"meresi s", "Mérési sorozat"}};
  for (const auto& c : cases) {
    // Each case types a prefix and expects the list's current item to jump to that keyword: "FAJL
    // M" spans two words, upper case and no accents, and still selects "Fájl megnyitása...".
    QTest::keyClicks(window->IndexField(), QString::fromUtf8(c.typed));
    ASSERT_NE(window->IndexList()->currentItem(), nullptr) << c.typed;
    EXPECT_EQ(window->IndexList()->currentItem()->text(), QString::fromUtf8(c.selected)) << c.typed;
    // Cleared so the next case's keys are not appended to this one.
    window->IndexField()->clear();
  }
  window->close();
}

}  // namespace
}  // namespace meresszim
