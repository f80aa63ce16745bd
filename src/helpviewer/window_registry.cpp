/*
 * Keeps a process-wide, two-way map between widgets and numeric handles in a static Registry.
 * HandleForWidget returns a live widget's existing handle and otherwise issues the next counter
 * value. WidgetForHandle looks handles up through QPointers, which turn null once their widget is
 * destroyed.
 */
#include "helpviewer/window_registry.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace meresszim {
namespace {

struct Registry {
  QHash<WindowHandle, QPointer<QWidget>> widgets;
  // Keyed by address only; an entry whose widget is gone is recognised by its null QPointer.
  QHash<const QWidget*, WindowHandle> handles;
  WindowHandle last = 0;

  void DropDeadEntries() {
    for (auto it = widgets.begin(); it != widgets.end();) {
      if (it->isNull()) {
        it = widgets.erase(it);
      } else {
        ++it;
      }
    }
    for (auto it = handles.begin(); it != handles.end();) {
      if (!widgets.contains(it.value())) {
        it = handles.erase(it);
      } else {
        ++it;
      }
    }
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

WindowHandle HandleForWidget(QWidget* widget) {
  if (widget == nullptr) {
    return 0;
  }
  Registry& registry = TheRegistry();
  if (const auto found = registry.handles.constFind(widget); found != registry.handles.cend()) {
    if (const auto live = registry.widgets.constFind(found.value());
        live != registry.widgets.cend() && live->data() == widget) {
      return found.value();
    }
  }
  // Pruning only when a new handle is issued keeps both maps from growing with destroyed widgets.
  registry.DropDeadEntries();
  const WindowHandle handle = ++registry.last;
  registry.widgets.insert(handle, QPointer<QWidget>(widget));
  registry.handles.insert(widget, handle);
  return handle;
}

QWidget* WidgetForHandle(WindowHandle handle) {
  if (handle == 0) {
    return nullptr;
  }
  const Registry& registry = TheRegistry();
  const auto found = registry.widgets.constFind(handle);
  return found == registry.widgets.cend() ? nullptr : found->data();
}

}  // namespace meresszim
