/*
 * Checks the registry that maps widgets to integer handles and back. A null widget maps to 0, and
 * 0 to null; each live widget gets one positive handle that stays the same; once the widget is
 * destroyed its handle resolves to null and is not handed out again.
 */
#include "helpviewer/window_registry.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

namespace meresszim {
namespace {

TEST(WindowRegistryTest, HandlesLeadBackToTheirWidgetsUntilTheyAreGone) {
  EXPECT_EQ(HandleForWidget(nullptr), 0);
  EXPECT_EQ(WidgetForHandle(0), nullptr);

  auto first = std::make_unique<QWidget>();
  QWidget second;
  const WindowHandle firstHandle = HandleForWidget(first.get());
  const WindowHandle secondHandle = HandleForWidget(&second);
  EXPECT_GT(firstHandle, 0);
  EXPECT_NE(firstHandle, secondHandle);
  EXPECT_EQ(HandleForWidget(first.get()), firstHandle) << "a widget keeps its handle";
  EXPECT_EQ(WidgetForHandle(firstHandle), first.get());
  EXPECT_EQ(WidgetForHandle(secondHandle), &second);

  // Destroying the widget must make its handle resolve to null, not to a dangling pointer.
  first.reset();
  EXPECT_EQ(WidgetForHandle(firstHandle), nullptr);
  const auto third = std::make_unique<QWidget>();
  EXPECT_NE(HandleForWidget(third.get()), firstHandle) << "handles are never reused";
  EXPECT_EQ(WidgetForHandle(firstHandle), nullptr);
  EXPECT_EQ(WidgetForHandle(12345678), nullptr);
}

}  // namespace
}  // namespace meresszim
