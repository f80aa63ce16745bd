/*
 * Runs MessageBoxIndirect once for each icon bit of the style and checks that exactly one message
 * is shown, titled with the caption and holding the text and the matching icon, and that the
 * answer is IdOk.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

#include "support/scripted_dialogs.h"

namespace meresszim {
namespace {

TEST(MessageBoxTest, ShowsTextAndCaptionWithTheIconOfTheStyle) {
  const struct {
    MessageBoxStyle style;
    MessageIcon icon;
  } cases[] = {
      {MessageBoxStyles::OkOnly, MessageIcon::None},
      {MessageBoxStyles::OkOnly | MessageBoxStyles::IconStop, MessageIcon::Stop},
      {MessageBoxStyles::OkOnly | MessageBoxStyles::IconQuestion, MessageIcon::Question},
      {MessageBoxStyles::OkOnly | MessageBoxStyles::IconExclamation, MessageIcon::Exclamation},
      {MessageBoxStyles::OkOnly | MessageBoxStyles::IconInformation, MessageIcon::Information},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so messages holds only that case's box.
    ScriptedDialogs dialogs;
    EXPECT_EQ(MessageBoxIndirect(dialogs, {"text", "caption", c.style}), IdOk);
    EXPECT_EQ(dialogs.messages, (std::vector<RecordedMessage>{{"caption", "text", c.icon}})) << c.style;
  }
}

}  // namespace
}  // namespace meresszim
