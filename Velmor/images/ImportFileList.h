#pragma once
// The list of files the import from disk reads: gathering files from a folder
// tree, a file choice or a name mask, their order, and the rows that keep one
// entry per path with its number and check.
#include "Velmor/images/DiskImport.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ImagesFromDiskSettings;

struct ImportFileName
{
    std::string folder; // with its trailing separator
    std::string name;
    std::int32_t number = 0;

    std::string Path() const { return folder + name; }
};

// Ascending by folder, in numeric order by number, then by name, folders and
// names in the user's order without regard to case (TextCollate.h); byFolder
// false leaves the folder out.
void SortImportFiles(std::vector<ImportFileName>& files, bool numeric, bool byFolder = true);

// Every file of the folder and its subfolders, hidden ones included, with the
// numbers of their names; what is no regular file (a pipe, a device) is left
// out, as reading it could wait for ever. Folders that cannot be read give
// nothing; a folder reached again through a link is not entered twice.
std::vector<ImportFileName> ScanImportFolder(const std::string& folder);

// The files of the settings' folder matching prefix + "*" + postfix + "." +
// extension (any case; not hidden, not folders) whose number lies within the
// settings' limits. The number is read where the prefix ends when the number
// width is not 0; otherwise every file gets 0.
std::vector<ImportFileName> MaskedImportFiles(const ImagesFromDiskSettings& settings);

// The example name of a mask: IMG, 4, "", jpg give IMG0003.jpg; with width 0
// the number shows as <xxx>.
std::string MaskExample(const std::string& prefix, std::int32_t width, const std::string& postfix,
                        const std::string& extension);

// The rows of the list, in order.
class ImportFileRows
{
public:
    struct Row
    {
        std::string path;
        std::int32_t number = 0;
        bool checked = true;
        bool failed = false; // drawn red: not imported
        std::string reason;  // why a red file was not imported, in words
    };

    // A path not yet listed gets a new checked row at the end; a listed one
    // keeps its row, is checked and takes the number. Paths that differ in
    // letter case name different files here, each with its row. Answers the
    // row.
    std::int32_t Add(const std::string& path, std::int32_t number);
    // Removes the path's row; false when it is not listed.
    bool Remove(const std::string& path);
    // Removes the rows of the listed ones of these paths at once; answers
    // the rows they had, in ascending order.
    std::vector<std::int32_t> Remove(const std::vector<std::string>& paths);
    void Clear();
    std::int32_t Find(const std::string& path) const; // -1 when not listed

    std::int32_t Count() const { return std::int32_t(m_Rows.size()); }
    const Row& At(std::int32_t row) const { return m_Rows[std::size_t(row)]; }
    Row& At(std::int32_t row) { return m_Rows[std::size_t(row)]; }
    // The checked rows, top to bottom.
    std::vector<DiskImportFile> CheckedFiles() const;

private:
    using ByPath = std::map<std::string, std::int32_t>;
    std::vector<Row> m_Rows;
    ByPath m_ByPath;                       // path to row
    std::vector<ByPath::iterator> m_Entry; // each row's entry in m_ByPath
};
