// The program's own pictures (bitmaps and icons of its dialogs), named by resource id as the
// dialogs know them.
//
// Any thread may build the names; icons are for the GUI thread.
#pragma once

#include <QIcon>
#include <QString>

// ":/pictures/<id>.svg"; the suffix lets Qt draw the picture at any size.
QString PicturePath(unsigned id);
// The picture of the id; a null icon when there is none.
QIcon LoadPicture(unsigned id);
// ":/pictures/<id>.gif", the program's animated clips (QMovie plays them).
QString ClipPath(unsigned id);
