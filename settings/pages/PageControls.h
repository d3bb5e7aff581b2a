// Small helpers the settings pages share for their Qt controls: list searches and sorted
// inserts as the pages' drop-down lists behave, the tooltip colour, picture buttons, files of a
// folder.
//
// GUI thread only (the file listing excepted).
#pragma once

#include <QString>
#include <QVariant>
#include <string>
#include <vector>

#include "foundation/ui/ColorRef.h"
#include "platform/core/Types.h"

class QComboBox;
class QIcon;
class QSize;
class QToolButton;
class QWidget;

// The index of the first item whose text begins with `prefix` (case ignored), searched from
// item 1 to the end and then item 0, so item 0 is looked at last; -1 when none does or the
// prefix is empty.
int FindPrefixAfterFirst(const QComboBox* combo, const QString& prefix);
// Inserts the item before the first item whose text sorts after it (case ignored, then exact),
// as a sorted list keeps its items; returns its index.
int InsertSorted(QComboBox* combo, const QString& text, const QVariant& data = {});
// The index of the item whose text is exactly `text`; -1 when there is none.
int FindExact(const QComboBox* combo, const QString& text);

// Gives the widget's tooltips the settings' tooltip colour (its default one without a settings
// object). ColorFromRef and SetToolTipColor with a colour come from foundation/ui/ColorRef.h.
void SetToolTipColor(QWidget* widget);

// A flat picture button: the picture alone, a frame while the mouse is over it.
QToolButton* MakePictureButton(QWidget* parent, const QIcon& picture, const QSize& size);
// The picture `idle` that shows `hovered` while the mouse is over its button or presses it.
QIcon PicturePair(unsigned idle, unsigned hovered);

// The names of the regular files in the folder that end with ".<extension>" (case ignored),
// sorted by name so every run visits them in the same order; empty when the folder cannot be
// read.
std::vector<std::string> FilesWithExtension(const std::string& folder,
                                            const std::string& extension);
