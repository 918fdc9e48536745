// The "@CutMarks" stream of a template file.
#include "MyException.h"
#include "Velmor/designer/DesignTemplate.h"

namespace {
constexpr char kSource[] = "DesignCutMarks";
constexpr char kStreamName[] = "@CutMarks";
} // namespace

// Stores the cut marks in their own stream, which is created only when the storage has none; any
// other failure to open it is thrown.
void CDesignTemplate::WriteCutMarks(IStorage* storage, bool always)
{
    if (!m_CutMarks.IsChanged() && !always)
        return;
    const DWORD mode = STGM_SHARE_EXCLUSIVE | (m_ReadOnly ? STGM_READ : STGM_READWRITE);
    ComPtr<IStream> stream;
    HRESULT hr = storage->OpenStream(kStreamName, nullptr, mode, 0, stream.put());
    if (hr == STG_E_FILENOTFOUND)
        hr = storage->CreateStream(kStreamName, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE,
                                   0, 0, stream.put());
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 51);
    // A shorter record than the one before must not keep its tail.
    CheckHr(stream->SetSize(0));
    // A newly opened stream stands at its start, so the record is written from offset 0.
    mzr::TArchiveStream ar(stream.get());
    m_CutMarks.Write(ar);
    // Cleared last, so a throw from any step above leaves the marks flagged and the next call
    // writes them again.
    m_CutMarks.SetChanged(false);
}

void CDesignTemplate::ReadCutMarks(IStorage* storage)
{
    ComPtr<IStream> stream;
    const HRESULT hr = storage->OpenStream(kStreamName, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ,
                                           0, stream.put());
    // A template without the stream is valid and gets reset marks, so nothing of an earlier
    // template stays behind.
    if (hr == STG_E_FILENOTFOUND) {
        m_CutMarks.Reset();
        return;
    }
    if (FAILED(hr))
        throw CMyException(hr, "hr", kSource, 70);
    mzr::TArchiveStream ar(stream.get());
    m_CutMarks.Read(ar);
}
