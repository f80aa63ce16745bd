// The program's help end to end: "Súgó" and What's This help in the real main window, with the
// real help viewer and the help file as built.
#include <QWhatsThis>
#include <cstdlib>
#include <filesystem>

#include "help/html_help.h"
#include "helpviewer/help_window.h"
#include "helpviewer/text_popup.h"
#include "support/main_window_fixture.h"
#include "what_topic_ids.h"
#include "support/environment.h"

namespace meresszim {
namespace {

// The text of a What's This topic as the help's source writes it: the lines after its ".topic"
// line up to the blank line that ends it.
std::string SourceTopic(std::uint32_t id) {
  const std::string source = FileBytes(MERESSZIM_WHAT_TOPIC_SOURCE);
  const std::string heading = ".topic " + std::to_string(id) + "\n";
  const auto start = source.find(heading);
  if (start == std::string::npos) return "(no topic " + std::to_string(id) + ")";
  const auto first = start + heading.size();
  return source.substr(first, source.find("\n\n", first) - first);
}

class ProgramHelpTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    // The help class's registry lives under the configuration folder: keep it in the test's.
    setenv("XDG_CONFIG_HOME", dir_.Path().c_str(), 1);
    help_ = std::make_unique<ProgramHelp>(dialogs_, ModelConfiguration());
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    help_.reset();
  }

  void InstallHelpFile() const { std::filesystem::copy_file(MERESSZIM_SUGO_CHM, dir_.Path("Sugo.chm")); }
  std::string HelpFilePath() const { return dir_.Path("Sugo.chm"); }

  template <typename T>
  std::vector<T*> Shown() const {
    std::vector<T*> shown;
    for (QWidget* window : help_->Viewer().OpenWindows()) {
      if (auto* typed = dynamic_cast<T*>(window)) shown.push_back(typed);
    }
    return shown;
  }

  std::unique_ptr<ProgramHelp> help_;
};

TEST_F(ProgramHelpTest, SugoShowsTheStartTopicThroughOneHelpObject) {
  InstallHelpFile();
  Start(ModelConfiguration(), QLocale::Hungarian, help_.get());
  EXPECT_EQ(help_->HelpObject(), nullptr);

  Click("Command4");
  ASSERT_NE(help_->HelpObject(), nullptr);
  const HTMLHelp* first = help_->HelpObject();
  ASSERT_EQ(Shown<HelpWindow>().size(), 1u);
  EXPECT_EQ(Shown<HelpWindow>()[0]->CurrentTopic(), QStringLiteral("/Sugo.htm"));
  EXPECT_EQ(help_->HelpObject()->CHMFile(), HelpFilePath());

  // The second press reuses the object and the window, and shows the start topic again.
  Shown<HelpWindow>()[0]->ShowTopic(QStringLiteral("uzenetek.htm"));
  Click("Command4");
  EXPECT_EQ(help_->HelpObject(), first);
  ASSERT_EQ(Shown<HelpWindow>().size(), 1u);
  EXPECT_EQ(Shown<HelpWindow>()[0]->CurrentTopic(), QStringLiteral("/Sugo.htm"));
}

TEST_F(ProgramHelpTest, SugoWithoutTheHelpFileShowsTheClassMessageOnly) {
  Start(ModelConfiguration(), QLocale::Hungarian, help_.get());
  Click("Command4");
  const std::vector<RecordedMessage> expected{
      {"HTML Help Class",
       "The file " + HelpFilePath() + " does not exist.\nPlease make sure the correct path and file name have been specified.",
       MessageIcon::Exclamation}};
  EXPECT_EQ(dialogs_.Take(), expected);
  EXPECT_TRUE(Shown<HelpWindow>().empty());
}

TEST_F(ProgramHelpTest, ShiftF1ThenAClickShowsTheControlsPopupInsteadOfItsCommand) {
  InstallHelpFile();
  Start(ModelConfiguration(), QLocale::Hungarian, help_.get());

  QTest::keyClick(&form_->Grid(), Qt::Key_F1, Qt::ShiftModifier);
  ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
  QTest::mouseClick(&Get("Command3"), Qt::LeftButton);

  EXPECT_FALSE(QWhatsThis::inWhatsThisMode());
  EXPECT_TRUE(dialogs_.fileRequests.empty()) << "the click reached the button";
  const auto popups = Shown<TextPopup>();
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0]->Text().toStdString(), SourceTopic(whats_this::form1::Command3));
}

}  // namespace
}  // namespace meresszim
