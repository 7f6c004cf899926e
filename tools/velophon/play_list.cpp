// SPDX-License-Identifier: MIT
#include "play_list.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace velophon::player {

namespace {

// Playlists may name playlists: this deep at most, so a list naming itself ends.
constexpr int maximumListDepth = 8;

// Takes the text after the last dot and lowers it, so "Song.MP3" gives "mp3". A dot that stands
// before the last slash belongs to a folder: "a.b/song" has no extension and gives an empty
// string.
std::string lowerExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values, which bytes above 127 become where char is signed,
    // hence the cast through unsigned char.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool isDirectory(const std::string& path)
{
    // stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
    // examined is simply not a directory.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Declared ahead because addPlaylist and addEntry call each other.
void addEntry(const std::string& entry, int depth, std::vector<std::string>& list);

// The audio files of a directory and of its subdirectories, in name order.
void addDirectory(const std::string& directory, int depth, std::vector<std::string>& list)
{
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) {
        list.push_back(directory);  // its failure is reported in its turn
        return;
    }
    // The names are gathered and the listing closed before any descent, so nested folders do not
    // hold a handle open at each level.
    std::vector<std::string> names;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(listing);
    std::sort(names.begin(), names.end());
    // back() needs a non-empty string; callers come here only after isDirectory succeeded, which
    // it does not for an empty path.
    const std::string prefix = directory.back() == '/' ? directory : directory + "/";
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        if (isDirectory(path)) {
            // Past the limit a subfolder is dropped without an entry. This also ends loops made by
            // links that point back up the tree.
            if (depth < maximumListDepth) addDirectory(path, depth + 1, list);
        } else if (isAudioFileName(name)) {
            // Playlists found inside a directory are passed over, since their extensions are not
            // audio ones.
            list.push_back(path);
        }
    }
}

void addPlaylist(const std::string& playlist, int depth, std::vector<std::string>& list)
{
    std::ifstream in(playlist);
    if (!in) {
        list.push_back(playlist);
        return;
    }
    const size_t slash = playlist.rfind('/');
    // The slash is kept, so entries can be appended directly: "music/a.m3u" gives "music/".
    const std::string folder = slash == std::string::npos ? "" : playlist.substr(0, slash + 1);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // A byte-order mark before the first line, and the line ends of other systems.
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string entry = line.substr(start);
        if (entry.rfind("file://", 0) == 0) entry.erase(0, 7);
        // Absolute paths and anything holding "://" stay as written; the rest is taken from the
        // playlist's folder, not the working directory.
        if (entry[0] != '/' && entry.find("://") == std::string::npos) entry = folder + entry;
        // Folders and lists share one depth count. A list at depth 8 adds nothing, so one given
        // directly that names itself and one song yields the song eight times, from depths 0 to 7.
        if (depth < maximumListDepth) addEntry(entry, depth + 1, list);
    }
}

void addEntry(const std::string& entry, int depth, std::vector<std::string>& list)
{
    // "-" is never looked up as a path. Directories are tested before playlist names, so a folder
    // called "x.m3u" is read as a folder.
    if (entry != "-" && isDirectory(entry)) {
        addDirectory(entry, depth, list);
    } else if (isPlaylistName(entry)) {
        addPlaylist(entry, depth, list);
    } else {
        list.push_back(entry);
    }
}

}  // namespace

bool isAudioFileName(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return extension == "mp1" || extension == "mp2" || extension == "mp3" || extension == "mpa" ||
           extension == "mpg" || extension == "mpeg";
}

bool isPlaylistName(const std::string& name)
{
    const std::string extension = lowerExtension(name);
    return extension == "m3u" || extension == "m3u8";
}

std::vector<std::string> expandPlayList(const std::vector<std::string>& inputs)
{
    std::vector<std::string> list;
    // Inputs keep their order and duplicates, and each starts again at depth 0.
    for (const std::string& input : inputs) addEntry(input, 0, list);
    return list;
}

}  // namespace velophon::player
