// The program's help file as built: its start topic, a popup text for every control, and no
// broken link, picture, contents or index entry.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>
#include <QUrl>

#include <set>
#include <string>

#include "platform/helpviewer/help_file.h"
#include "platform/helpviewer/help_viewer.h"
#include "platform/helpviewer/html_scan.h"
#include "platform/helpviewer/window_registry.h"
#include "what_topic_ids.h"

namespace meresszim {
namespace {

using namespace Qt::StringLiterals;

const char* const kSugo = MERESSZIM_SUGO_CHM;

class NoDialogs final : public Dialogs {
 public:
  void ShowMessage(const std::string& title, const std::string& text, MessageIcon) override {
    ADD_FAILURE() << "message " << title << ": " << text;
  }
  std::string OpenFile(const OpenFileRequest&) override { return {}; }
};

class SugoChmTest : public testing::Test {
 protected:
  void SetUp() override {
    file_ = HelpFile::Open(kSugo);
    ASSERT_TRUE(file_) << kSugo;
  }
  std::shared_ptr<HelpFile> file_;
};

TEST_F(SugoChmTest, OpensAtTheStartTopic) {
  NoDialogs dialogs;
  HelpViewer viewer(dialogs);
  const std::intptr_t handle =
      viewer.HtmlHelpA(0, kSugo, HH_DISPLAY_TOPIC, reinterpret_cast<std::uintptr_t>("Sugo.htm"));
  ASSERT_NE(handle, 0);
  const auto* window = dynamic_cast<HelpWindow*>(WidgetForHandle(handle));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->CurrentTopic(), u"/Sugo.htm"_s);
  EXPECT_EQ(window->windowTitle(), u"Mérések szimulációja – Súgó"_s);
  EXPECT_GT(window->ContentsTree()->topLevelItemCount(), 0);
  EXPECT_GT(window->IndexList()->count(), 20);
  EXPECT_EQ(file_->DefaultTopic(*file_->FindWindowType(QString())), u"/Sugo.htm"_s);
}

struct Control {
  const char* name;
  std::uint32_t popup;
};

TEST_F(SugoChmTest, EveryControlHasAPopupText) {
  namespace f1 = whats_this::form1;
  namespace f2 = whats_this::form2;
  const Control controls[] = {
      {"Form1.Option1", f1::Option1},   {"Form1.Option2", f1::Option2},
      {"Form1.Frame1", f1::Frame1},     {"Form1.Frame4", f1::Frame4},
      {"Form1.Command4", f1::Command4}, {"Form1.Command2", f1::Command2},
      {"Form1.Label5", f1::Label5},     {"Form1.MSFlexGrid1", f1::MSFlexGrid1},
      {"Form1.Edit", f1::Edit},         {"Form1.Frame2", f1::Frame2},
      {"Form1.Label4", f1::Label4},     {"Form1.Text4", f1::Text4},
      {"Form1.Command1", f1::Command1}, {"Form1.Command3", f1::Command3},
      {"Form1.Label1", f1::Label1},     {"Form1.Label2", f1::Label2},
      {"Form1.Command5", f1::Command5}, {"Form1.Label3", f1::Label3},
      {"Form1.Command6", f1::Command6}, {"Form1.Shape1", f1::Shape1},
      {"Form1.Shape2", f1::Shape2},     {"Form2.Label1", f2::Label1},
      {"Form2.List1", f2::List1},       {"Form2.Command1", f2::Command1},
      {"Form2.Command2", f2::Command2},
  };
  const QString popupFile = QString::fromLatin1(whats_this::kPopupFile);
  std::set<std::uint32_t> used;
  for (const Control& control : controls) {
    const std::optional<QString> text = file_->PopupText(popupFile, control.popup);
    EXPECT_TRUE(text.has_value() && text->size() > 20) << control.name;
    used.insert(control.popup);
  }
  // No text in the file is left without a control.
  for (std::uint32_t id = 1; id < 1000; ++id) {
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
      const QString reference = tag.name == u"img"                        ? tag.attributes.value(u"src"_s)
                                : tag.name == u"a" || tag.name == u"link" ? tag.attributes.value(u"href"_s)
                                                                          : QString();
      if (reference.isEmpty() || QUrl(reference).scheme().size() > 1) {
        return;
      }
      const QUrl target = QUrl(u"chm:"_s + topic).resolved(QUrl(reference));
      const std::optional<QString> stored = file_->Resolve(target.path());
      ASSERT_TRUE(stored.has_value()) << topic.toStdString() << " -> " << reference.toStdString();
      if (target.hasFragment()) {
        const QString page = DecodeHtmlBytes(file_->Read(*stored).value_or(QByteArray()));
        EXPECT_TRUE(page.contains(u"name=\""_s + target.fragment() + u'"') ||
                    page.contains(u"id=\""_s + target.fragment() + u'"'))
            << topic.toStdString() << " -> " << reference.toStdString();
      }
    });
  }
}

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

}  // namespace
}  // namespace meresszim
