#pragma once
// Small delimited files, good and bad, with the separator that parts each of
// their lines: what the text imports (the class list, the group names) must
// make of them. A line parted as set up has "" as its separator.
#include <string>
#include <vector>

namespace testsupport {

struct SeparatedFile
{
    const char* name;
    std::string setUp; // "\t", ";", "," or another character
    int columns;       // the columns the set-up reads
    std::vector<std::string> lines;
    std::vector<std::string> parting; // one a line; empty: every line as set up
};

// The separator that parts most of the file's lines when they are more than
// half: the file is refused for it. Empty when the import goes on.
inline std::string SeparatorOfFile(const SeparatedFile& file)
{
    std::size_t misread = 0;
    std::string most;
    std::size_t mostCount = 0;
    for (const std::string& separator : file.parting) {
        if (separator.empty())
            continue;
        ++misread;
        std::size_t count = 0;
        for (const std::string& other : file.parting)
            count += other == separator;
        if (count > mostCount || (count == mostCount && separator < most)) {
            most = separator;
            mostCount = count;
        }
    }
    return misread * 2 > file.lines.size() ? most : std::string();
}

inline const std::vector<SeparatedFile>& SeparatedFiles()
{
    static const std::vector<SeparatedFile> files = {
        // Good files: every line comes in as it is set up.
        {"semicolons with a blank after them and decimal commas",
         ";",
         2,
         {"Smith; 1,75", "Lee; 1,80"},
         {}},
        {"semicolons with a blank after them, commas in names",
         ";",
         2,
         {"Smith,Ann; 7A", "Lee,Cy; 7B"},
         {}},
        {"TABs, an inch mark in a name", "\t", 2, {"Lee,Cy 12\"\t7A", "Kim\t7B"}, {}},
        {"TABs, an empty last column", "\t", 2, {"Smith, Ann\t", "Lee, Cy\t"}, {}},
        {"TABs, names with more commas than TABs", "\t", 2, {"Lee,Cy,Jo\t7A", "Kim,Di\t7B"}, {}},
        {"TABs, a line without its last column", "\t", 2, {"Smith, Ann", "Lee\t7B"}, {}},
        {"TABs, a quoted TAB", "\t", 2, {"\"Smith\tAnn\"\t7A", "Lee\t7B"}, {}},
        {"TABs, three columns and a short line", "\t", 3, {"Smith\tAnn\t7A", "Lee\tCy"}, {}},
        {"commas, semicolons in the text",
         ",",
         3,
         {"Smith,Ann,see; file", "Lee,Cy,a;b;c", "Kim,Di;Do,3"},
         {}},
        {"commas, quoted semicolons", ",", 2, {"\"Smith;Ann;Jo\",7A", "\"Lee;Cy\",7B"}, {}},
        {"commas, quoted commas", ",", 2, {"\"Smith, Ann\",7A", "\"Lee,Cy\",7B"}, {}},
        {"commas, names with a blank after a comma", ",", 2, {"Smith, Jr.,7A", "Lee, Sr.,7B"}, {}},
        {"commas, numbers only", ",", 2, {"1001,12", "1002,13"}, {}},
        {"commas, a semicolon as often as the comma", ",", 2, {"Smith,Ann", "Lee,Cy;Jo"}, {}},
        {"commas, a heading and short lines", ",", 3, {"Last,First,Class", "Smith", "Lee,Cy"}, {}},
        {"semicolons with a blank after each", ";", 2, {"Smith; 7A", "Lee; 7B"}, {}},
        {"semicolons and decimal commas", ";", 2, {"Smith;1,75", "Lee;1,80"}, {}},
        {"semicolons, a quoted comma", ";", 2, {"\"Smith, Ann\";7A", "Lee;\"7,B\""}, {}},
        {"semicolons, an address with commas",
         ";",
         3,
         {"Smith;Ann;Hauptstr. 5, Berlin", "Lee;Cy;1, Main St"},
         {}},
        {"a bar, names with a blank after a comma", "|", 2, {"Smith, Ann|7A", "Lee, Cy|7B"}, {}},

        // Bad files: most lines are parted by another separator.
        {"commas set up, semicolons with a comma in the last column",
         ",",
         2,
         {"Kim;Di;7A,7B", "Lee;Cy;7C"},
         {";", ";"}},
        {"commas set up, TABs with commas in names",
         ",",
         2,
         {"Smith,Ann\t7A", "Lee,Cy\t7B"},
         {"\t", "\t"}},
        {"commas set up, TABs after quoted names",
         ",",
         2,
         {"\"Smith,Ann\"\t7A", "\"Lee,Cy\"\t7B"},
         {"\t", "\t"}},
        {"commas set up, semicolons and decimal commas",
         ",",
         2,
         {"Smith;1,75", "Lee;1,80"},
         {";", ";"}},
        {"commas set up, semicolons", ",", 3, {"Smith;Ann;7A", "Lee;Cy;7B"}, {";", ";"}},
        {"commas set up, semicolons and an address",
         ",",
         2,
         {"Mueller;Anna;Hauptstr. 5, Berlin"},
         {";"}},
        {"commas set up, more semicolons than commas",
         ",",
         2,
         {"Smith,Ann,Jo;Di;Ed;Fo", "Lee;Cy;Do"},
         {";", ";"}},
        {"TABs set up, commas", "\t", 2, {"Smith,Ann", "Lee,Cy"}, {",", ","}},
        {"TABs set up, semicolons", "\t", 2, {"Smith;Ann", "Lee;Cy"}, {";", ";"}},
        {"TABs set up, semicolons and a quoted one",
         "\t",
         3,
         {"Smith;Ann;7A", "Lee;\"Cy;Jo\";7B"},
         {";", ";"}},
        {"semicolons set up, commas", ";", 2, {"Smith,Ann", "Lee,Cy"}, {",", ","}},
        {"semicolons set up, TABs", ";", 2, {"Smith\tAnn", "Lee\t7B"}, {"\t", "\t"}},
        {"a bar set up, commas", "|", 2, {"Smith,Ann", "Lee,Cy"}, {",", ","}},
        {"commas set up, two of three lines of semicolons",
         ",",
         2,
         {"Smith;7A", "Lee,7B", "Kim;7C"},
         {";", "", ";"}},

        // A few lines of another separator: skipped, the rest comes in.
        {"commas set up, a line of semicolons",
         ",",
         2,
         {"Smith,7A", "Lee,7B", "Kim;Di;7C"},
         {"", "", ";"}},
        {"TABs set up, a line of commas",
         "\t",
         2,
         {"Smith\t7A", "Lee,7B", "Kim\t7C"},
         {"", ",", ""}},
        {"semicolons set up, a line of TABs",
         ";",
         2,
         {"Smith;7A", "Lee;7B", "Kim\t7C"},
         {"", "", "\t"}},
        {"commas set up, a TAB line with a comma in its name",
         ",",
         2,
         {"Smith,7A", "Lee,7B", "Kim,Di\t7C"},
         {"", "", "\t"}},
        {"commas set up, half the lines of semicolons",
         ",",
         2,
         {"Smith,7A", "Lee;7B", "Kim,7C", "Ho;7D"},
         {"", ";", "", ";"}},
    };
    return files;
}

} // namespace testsupport
