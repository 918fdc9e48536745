#pragma once
// The SCR cutter: batch numbers from a range, a text file "<batch>.TXT" per
// job with one comma-separated line per panel (its length in hundredths of
// an inch, its copies and, on a group's first line, four envelope lines),
// a header page "Batch <n>" and a 32-element barcode on each panel: eight
// start elements, the sixteen bits of the line number (the batch number on
// the header page), eight stop elements.
//
// The settings live in "Print\Cutter\SCR": "Path", "Batch From", "Batch To",
// "Batch Next", "Other Side", "Lines" (four lines joined by TAB) and the
// read-only "Header Width". They are read when the cutter is made and
// written by SaveSettings (the print options' Save, at exit).
//
// The batch file is written through a safe save: it takes its name when
// the job ends well, and a failed job leaves no file (an older file of that
// number stays as it was).
#include "Velmor/print/Cutter.h"

#include "platform/storage/SafeSave.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CSCRCutter : public CPrint::CCutter
{
public:
    struct Settings
    {
        std::string path;
        std::uint32_t from = 32767;
        std::uint32_t to = 65530;
        std::uint32_t next = 32767;
        bool otherSide = false;
        std::array<std::string, 4> lines;
        float headerWidth = 5.0f;

        // Missing values keep the ones held.
        void Load();
        // All but "Header Width".
        void Save() const;
    };
    static constexpr const char* kSection = "Print\\Cutter\\SCR";
    static constexpr std::uint32_t kLowest = 32767;
    static constexpr std::uint32_t kHighest = 65530;

    class CHeaderPage;

    // Reads the settings.
    CSCRCutter();
    ~CSCRCutter() override;

    Settings& GetSettings() { return m_Settings; }
    void SaveSettings() const { m_Settings.Save(); }

    float GetBandWidth() override { return 0.05f; }
    bool IsOppositeSide() override { return m_Settings.otherSide; }
    bool IsAvailable() override { return true; }
    CPage* GetHeaderPage(float width) override;
    bool UseSectionTitle() override { return false; }
    // Takes the next batch number and opens its file; false (errno set, and
    // FailedPath naming the folder or the file) when the folder or the file
    // cannot be made.
    bool BeginJob(const std::string& jobTitle) override;
    std::string FailedPath(bool& folder) const override
    {
        folder = m_FailedIsFolder;
        return m_FailedPath;
    }
    // Keeps the file when ok, else drops it; false when keeping it failed.
    bool EndJob(bool ok) override;
    bool BeginGroup(CInfoSource* source) override;
    bool AddPiece(const std::string& title, float length, int copies) override;
    void DrawMark(QPainter* dc, const Rect& content, const mzrImage::FrameSize& size,
                  int position) override;

    int GetBatch() const { return m_nBatch; }
    int GetLine() const { return m_nLine; }
    const std::string& GetBatchFile() const { return m_strBatchFile; }

    // The 32 elements of the barcode of a value, true for black.
    static std::array<bool, 32> MarkElements(int value);

private:
    Settings m_Settings;
    std::unique_ptr<CHeaderPage> m_pHeaderPage;
    std::string m_strBatchFile;
    std::unique_ptr<storage::SafeSave> m_file;
    std::string m_FailedPath;
    bool m_FailedIsFolder = false;
    int m_nBatch = 0;
    int m_nGroup = 0;
    int m_nLine = 0;
    int m_nGroupLines = 0;
    std::array<std::string, 4> m_groupLines;
};
