// Small pieces the main window needs that Qt Widgets lacks: a titled radio group laid out in
// columns with an item index, a panel of fixed-place children, some anchored to its right edge,
// a limit on how often a window repaints, and file-dialog icons that never read a file.
#pragma once

#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QGroupBox>
#include <QTimer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
public:
  // A group titled Caption with one radio button per item, filled row by row into Columns columns.
  TRadioGroup(const QString& Caption, const QStringList& Items, int Columns,
              QWidget* Parent = nullptr);

  // Index of the selected item, -1 when none is selected.
  int ItemIndex() const;
  // Selects item Index (none when out of range) without emitting Click.
  void SetItemIndex(int Index);
  // The radio button of item Index.
  QRadioButton* Button(int Index) const;
  int Count() const { return static_cast<int>(FButtons.size()); }

signals:
  // The user selected an item.
  void Click();

private:
  QButtonGroup FGroup;
  bool FSetting = false;  // SetItemIndex is at work
  std::vector<QRadioButton*> FButtons;
};

class TPanel : public QWidget {
  Q_OBJECT
public:
  // A borderless panel designed DesignWidth pixels wide; children are placed with setGeometry.
  TPanel(int DesignWidth, QWidget* Parent = nullptr);
  // Keeps Child at its current distance from the right edge of the designed width when resized.
  void AnchorRight(QWidget* Child);
  // The children anchored to the right edge.
  std::vector<QWidget*> Anchored() const;
  // Called after each resize, once the anchored children have moved.
  std::function<void()> OnResize;

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  struct TAnchor {
    QWidget* Child;
    int RightDistance;
  };
  int FDesignWidth;
  std::vector<TAnchor> FAnchors;
};

// While active, lets a top-level window repaint at most once per interval. A job hands its
// events to the window in batches and waits for each; the event loop is idle after every one,
// so without a limit the window could repaint after each of them.
class TPaintThrottle : public QObject {
public:
  TPaintThrottle(QWidget* Window, int IntervalMs);
  // Turning the limit off repaints at once what was held back.
  void SetActive(bool Active);
  bool Active() const { return FActive; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Release();

  QWidget* FWindow;
  int FInterval;
  bool FActive = false;
  bool FHeld = false;
  QElapsedTimer FLastPaint;
  QTimer FTimer;
};

// Icons and type names for file dialogs taken from the kind of an entry only (drive, folder,
// file). The default ones read a file's content to guess its type, which blocks on files that
// never end (/proc/kmsg) and freezes the dialog.
class TPlainIconProvider : public QFileIconProvider {
public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& Info) const override;
  QString type(const QFileInfo& Info) const override;
};
