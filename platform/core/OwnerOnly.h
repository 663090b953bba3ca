#pragma once
// The files that hold patients' data or the support's exchange (the fund's reports, exports, backups and copies of
// a database, the support mailbox's message) are readable by the practice's account alone. Their writers make the
// file so while it is still open and empty, before a byte of it is written.

#include <QFileDevice>

namespace quorvel {

inline constexpr QFileDevice::Permissions kOwnerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Makes an open file its owner's alone: a QSaveFile's temporary file too, whose permissions its final name keeps.
// A file system without owners (a flash drive's) cannot do it and needs not: the write goes on there.
inline void restrictToOwner(QFileDevice& file) { file.setPermissions(kOwnerOnlyFile); }

}  // namespace quorvel
