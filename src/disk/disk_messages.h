// What kelmdisk says, named once so that the command and the page say it
// alike: a line per directory entry, the faults and notes, the line for each
// file extracted, and the messages of a change refused.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "disk/disk_check.h"
#include "disk/disk_reading.h"
#include "disk/disk_writer.h"

namespace kelm {

// BASIC, binary, data, the type letter; deleted; label.
std::string entry_type_text(const DiskEntry& entry);

// The bytes a directory line counts: the length its addresses give, or for
// a file without, its chain's 126 bytes per sector.
std::size_t entry_length(const DiskReading& reading, std::size_t entry);

// An entry's fields: type, name in quotes, start and end address, length,
// sectors; a label's bytes. No line feed.
std::string entry_text(const DiskReading& reading, std::size_t entry);

// Whether kelmdisk dir lists the entry: files always, the others with --all.
bool listed(const DiskEntry& entry, bool all);

// kelmdisk dir's lines, each ending with a line feed: the entries, then a
// line for each fault (fault: ...) and note (note: ...), then the free
// sectors. disk names the image in a fault about the whole of it.
std::vector<std::string> directory_lines(const DiskReading& reading, const DiskCheck& check,
                                         bool all, const std::string& disk);

// ok, or damaged at track T sector S (N bytes at 0xADDR), and in K more places.
std::string contents_text(const DiskEntry& entry, const FileContents& contents);

// The line for a file extracted: its fields, ok or its damage, the file
// written (unless path is empty); with a line feed.
std::string extracted_line(const DiskReading& reading, std::size_t entry,
                           const FileContents& contents, const std::string& path);

// Whether a deleted file's chain still reads whole, with no sector a live
// file has taken since.
bool still_reads(const DiskReading& reading, std::size_t entry, const FileContents& contents);

// Why a change to disk was refused, naming what; with a line feed.
std::string change_message(DiskChange change, const std::string& disk, const std::string& name);

// The messages for a file that is not a disk image, or a program image given
// as one.
std::string not_a_disk_message(const std::string& name, const std::uint8_t* bytes,
                               std::size_t size);

}  // namespace kelm
