// Titled radio group, anchoring panel, repaint limit and file-dialog icons of the main window.
#include "ucontrols.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QResizeEvent>

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, int Columns,
                         QWidget* Parent)
    : QGroupBox(Caption, Parent) {
  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(8, 2, 8, 2);
  Layout->setVerticalSpacing(0);
  if (Columns < 1) Columns = 1;
  for (int I = 0; I < Items.size(); ++I) {
    auto* Button = new QRadioButton(Items[I], this);
    FGroup.addButton(Button, I);
    FButtons.push_back(Button);
    Layout->addWidget(Button, I / Columns, I % Columns);
  }
  // Any change of selection by the user counts, also one made without a click (the toggle action
  // of an accessibility client).
  connect(&FGroup, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
    if (Checked && !FSetting) emit Click();
  });
}

int TRadioGroup::ItemIndex() const { return FGroup.checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
  FSetting = true;
  struct TDone {
    bool& Flag;
    ~TDone() { Flag = false; }
  } Done{FSetting};
  if (Index >= 0 && Index < Count()) {
    FButtons[Index]->setChecked(true);
  } else if (QAbstractButton* Checked = FGroup.checkedButton()) {
    FGroup.setExclusive(false);
    Checked->setChecked(false);
    FGroup.setExclusive(true);
  }
}

QRadioButton* TRadioGroup::Button(int Index) const { return FButtons.at(Index); }

TPanel::TPanel(int DesignWidth, QWidget* Parent) : QWidget(Parent), FDesignWidth(DesignWidth) {}

void TPanel::AnchorRight(QWidget* Child) {
  FAnchors.push_back({Child, FDesignWidth - Child->geometry().right() - 1});
}

std::vector<QWidget*> TPanel::Anchored() const {
  std::vector<QWidget*> Children;
  for (const TAnchor& Anchor : FAnchors) Children.push_back(Anchor.Child);
  return Children;
}

void TPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  for (const TAnchor& Anchor : FAnchors)
    Anchor.Child->move(width() - Anchor.RightDistance - Anchor.Child->width(), Anchor.Child->y());
  if (OnResize) OnResize();
}

TPaintThrottle::TPaintThrottle(QWidget* Window, int IntervalMs)
    : QObject(Window), FWindow(Window), FInterval(IntervalMs) {
  FTimer.setSingleShot(true);
  connect(&FTimer, &QTimer::timeout, this, &TPaintThrottle::Release);
  Window->installEventFilter(this);
}

void TPaintThrottle::SetActive(bool Active) {
  FActive = Active;
  if (!Active) {
    FTimer.stop();
    Release();
  }
}

void TPaintThrottle::Release() {
  if (!FHeld) return;
  FHeld = false;
  // Qt posts no further request while one is outstanding, so the held one is sent again.
  QCoreApplication::postEvent(FWindow, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool TPaintThrottle::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FWindow && Event->type() == QEvent::UpdateRequest) {
    if (FActive && FLastPaint.isValid() && FLastPaint.elapsed() < FInterval) {
      FHeld = true;
      if (!FTimer.isActive()) FTimer.start(static_cast<int>(FInterval - FLastPaint.elapsed()));
      return true;
    }
    FLastPaint.restart();
  }
  return QObject::eventFilter(Watched, Event);
}

QIcon TPlainIconProvider::icon(const QFileInfo& Info) const {
  if (Info.isRoot()) return icon(Drive);
  return icon(Info.isDir() ? Folder : File);
}

QString TPlainIconProvider::type(const QFileInfo& Info) const {
  if (Info.isRoot()) return QStringLiteral("Drive");
  if (Info.isDir()) return QStringLiteral("Folder");
  const QString Suffix = Info.suffix();
  return Suffix.isEmpty() ? QStringLiteral("File") : Suffix.toUpper() + QStringLiteral(" File");
}
