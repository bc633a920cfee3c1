// Writing the workbench's files so that a failure never costs the old file: program and
// goal texts, VESK.cfg and the recovered texts.
#pragma once
#include <string>

namespace vesk::wb {

// Replaces the file at path by bytes: written to a temporary file beside it, flushed to
// disk and renamed over it, so that the old file stays whole until the new one is. A
// symbolic link is followed (the link stays), an existing file keeps its permissions;
// where the folder admits no new file but the file itself is writable, it is rewritten
// in place. False with reason (the system's text) when anything failed.
bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& reason);

// True when a file (or anything else) exists at path.
bool PathExists(const std::string& path);

// True when path names the same existing file as other (after links).
bool SameFile(const std::string& path, const std::string& other);

// Makes folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& folder);

// True when a new file can be created in folder.
bool FolderWritable(const std::string& folder);

// The last part of path without its extension ("demo" for "/a/demo.vkp").
std::string BaseName(const std::string& path);

}  // namespace vesk::wb
