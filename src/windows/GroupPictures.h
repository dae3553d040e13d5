#pragma once
// The pictures of the group screen and its pop-ups, drawn rather than shipped as files.
#include <QIcon>
#include <QPixmap>

namespace tv::groups {

// The small pictures of the group and pick lists by number: 1 global group, 2 local group, 3 custom group,
// 4 user group, 5 everyone, 6 printer, 7 printer to delete. A null icon for any other number.
QIcon ListPicture(int number);
constexpr int FirstListPicture = 1;
constexpr int LastListPicture = 7;

QPixmap TrashCanPicture(int side);
// The two ways of putting users into groups: 0 dragging them, 1 ticking their boxes.
QPixmap CopyModePicture(int mode, int side);

} // namespace tv::groups
