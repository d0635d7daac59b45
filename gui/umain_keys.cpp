// The main window's keyboard beyond the captions' access keys: the keys of the output edit and
// its "..." button, which have no caption to mark, Alt with a letter that never types into an
// edit, and Enter on a radio button or check box of the top panel, which starts the job.
#include "umain.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>

#include "ucontrols.h"

namespace {

// Alt with a key that has a text: an access key, never meant as typing. AltGr, which Windows
// reports as Ctrl+Alt, still types its characters.
bool IsAltText(const QKeyEvent& Key) {
  const Qt::KeyboardModifiers Mods = Key.modifiers();
  if (!(Mods & Qt::AltModifier) || (Mods & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  const QString Text = Key.text();
  return !Text.isEmpty() && Text.at(0).isPrint();
}

bool IsEnter(const QKeyEvent& Key) {
  return (Key.key() == Qt::Key_Return || Key.key() == Qt::Key_Enter) &&
         (Key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace

void TfrmMain::ConnectKeys() {
  // The output edit and its button show no letter to underline: their keys are in their tips and
  // in what a screen reader is told (a button reports its shortcut itself).
  auto* OutputKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_U), edtOutput);
  OutputKey->setObjectName(QStringLiteral("keyOutput"));
  connect(OutputKey, &QShortcut::activated, this,
          [this] { edtOutput->setFocus(Qt::ShortcutFocusReason); });
  edtOutput->setToolTip(QStringLiteral("The checksum file to write (Alt+U)"));
  edtOutput->setAccessibleDescription(edtOutput->accessibleDescription() +
                                      QStringLiteral("; Alt+U puts the focus here"));
  btnBrowseOutput->setShortcut(QKeySequence(Qt::ALT | Qt::Key_W));
  btnBrowseOutput->setToolTip(QStringLiteral("Choose the checksum file to write (Alt+W)"));

  for (QLineEdit* Edit : {edtInput, edtOutput}) Edit->installEventFilter(this);
  for (TRadioGroup* Group : {rgMode, rgAlgo})
    for (int I = 0; I < Group->Count(); ++I) Group->Button(I)->installEventFilter(this);
  for (QCheckBox* Box : {chkRecurse, chkFileList, chkOutput}) Box->installEventFilter(this);
}

bool TfrmMain::FilterKey(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress) return false;
  const auto& Key = *static_cast<QKeyEvent*>(Event);
  // An access key whose control is disabled, or that no control has, reaches the focused edit as
  // a key press: it does nothing rather than change the path.
  if (Watched == edtInput || Watched == edtOutput) return IsAltText(Key);
  // A radio button or check box ignores Enter; in this panel Enter starts the job, as in the edits.
  if (IsEnter(Key) && (qobject_cast<QRadioButton*>(Watched) || qobject_cast<QCheckBox*>(Watched))) {
    if (btnStart->isEnabled()) btnStart->click();
    return true;
  }
  return false;
}
