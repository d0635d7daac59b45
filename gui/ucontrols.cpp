// Titled radio group and anchoring panel of the main window.
#include "ucontrols.h"

#include <QGridLayout>
#include <QRadioButton>
#include <QResizeEvent>

TRadioGroup::TRadioGroup(const QString& Caption, const QStringList& Items, int Columns, QWidget* Parent)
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
  connect(&FGroup, &QButtonGroup::idClicked, this, [this](int) { emit Click(); });
}

int TRadioGroup::ItemIndex() const { return FGroup.checkedId(); }

void TRadioGroup::SetItemIndex(int Index) {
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

void TPanel::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  for (const TAnchor& Anchor : FAnchors)
    Anchor.Child->move(width() - Anchor.RightDistance - Anchor.Child->width(), Anchor.Child->y());
}
