#pragma once

#include <string>

#include "transfer/rules/partial_record.h"

namespace vrbolan {

// The record's file beside the partial file. Its name fits wherever the
// partial file's name fits: at the limit of a name's length it is made
// shorter and unique by a hash of the partial file's name.
std::u16string RecordPath(const std::u16string& partialPath);

// FileError when a record is there but cannot be read just now (another
// program holds it): the partial file must then stay as it is.
StoredRecord LoadRecord(const std::u16string& partialPath);
// Writes a new record and puts it in place of the old one in one step, so a
// crash at any moment leaves either. FileError when it cannot.
void SaveRecord(const std::u16string& partialPath, const PartialRecord& record);
// Removes the record (and the version file of older builds). FileError when
// the record is there and stays.
void ForgetRecord(const std::u16string& partialPath);

}  // namespace vrbolan
