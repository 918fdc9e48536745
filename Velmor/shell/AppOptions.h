#pragma once
// The user's general preferences, kept in the profile section "Settings", and
// a few program-wide values that other modules own but that are loaded and
// saved with them.
#include "SharedContainer.h"
#include "platform/types.h"

#include <array>
#include <cstdint>
#include <string>

// The most KiB an image budget of a job (or the default preview size) is
// given in: its bytes are kept in 32 bits.
inline constexpr std::uint32_t kMaxImageBudgetKiB = 0xFFFFFFFFu / 1024u;

class CAppOptions
{
public:
    static CAppOptions& Instance();

    CAppOptions();

    // Reads every key; a missing key leaves the field as it is.
    void Load();
    // Writes the keys the program owns; the ones it only reads stay as stored.
    void Save() const;
    // After the options sheet's OK: the fields the sheet edits on its copy
    // (units, view size, editor, the view flags, group rows, the keypad
    // switches and bindings, input device and chroma key).
    void TakeDialogFields(const CAppOptions& sheet);

    // The keypad keys, in the order of their bindings: "0".."9", then the
    // named ones.
    static constexpr std::size_t kKeyCount = 15;
    static const std::array<const char*, kKeyCount>& KeyNames();
    // The action texts of the binding values 0..12 ("--", "+R", ...).
    static const char* KeyActionText(std::int32_t value);

    bool m_UseMetricUnits = false;
    float m_ViewWidth = 11.0f;
    float m_ViewHeight = 11.0f;
    std::string m_EditImageEXE;
    std::int32_t m_EditImageFormat = 0;
    bool m_ViewImageTags = false;
    bool m_ViewImageTagExt = true;
    bool m_ViewImageTagged = true;
    bool m_ClickImageOnOff = true;
    bool m_SolidARLines = false;
    SharedStringVector m_GroupRows;
    bool m_ImagesCorrectSpins = false;
    bool m_ImagesCorrectDirectionKeys = false;
    bool m_ImagesCorrectUseKbd = false;
    static constexpr std::array<std::int32_t, kKeyCount> kDefaultKeyBindings{
        8, 2, 4, 6, 1, 3, 5, 0, 10, 12, 9, 11, 0, 0, 7};
    std::array<std::int32_t, kKeyCount> m_KeyBindings = kDefaultKeyBindings;
    bool m_ImagesCorrectUseDevice = false;
    bool m_ImagesCorrectUseChromaKey = false;

    // Values of other modules carried by the same load and save.
    std::string m_FilesPath;
    std::uint32_t m_DefaultDraftSize = 2097152;
    bool m_ResizeDraftOnly = false;
    bool m_FileOnNew = false;      // never written
    char m_PrintSectionChar = '^'; // never written
    char m_PrintIndexChar = '#';   // never written
    bool m_FilterTemplates = false;
    COLORREF m_SpillSuppressColor = 0x7F7F7F;
    bool m_MonitorTemplatePaths = true; // never written

    // Read and written back; nothing acts on them.
    bool m_HasOrderedQueue = true;
    bool m_HasOrderedQueueAny = true;
    bool m_HasOrderedOrder = false;
    bool m_HasOrderedOrderPack = true;
    std::string m_HasOrderedOrderPackIgnore;
    bool m_HasOrderedOrderComposite = false;
    bool m_HasOrderedOrderGroup = false;
    bool m_PagePopup = false;
};
