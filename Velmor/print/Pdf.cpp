/*
 * Writes a PDF file object by object and closes it with the cross-reference table and trailer. An
 * object gets its number from AllocObject before it is written, so objects can refer to ones that
 * come later; m_Offsets records where each written one begins. WriteWhole takes back a group of
 * writes that fails part way, which keeps the document usable after an error. Pages are collected
 * as they are added, and Finish writes their tree, the catalog and the table and then commits.
 * After Finish or Abort, further additions throw.
 */
#include "Pdf.h"

#include "JpegFrameHeader.h"
#include "MyException.h"

#include <cstdio>
#include <random>

void PdfFileSource::Write(PdfOutput& out)
{
    // This throw happens inside WriteStream, whose WriteWhole then cuts the begun object off
    // again.
    if (out.CopyFile(m_Path) == 0)
        THROW_MY_EXCEPTION_AT(E_FILE_INVALID, "Pdf", 12);
}

CPdf::CPdf(const std::string& path, double version)
    : m_Version(version), m_File(std::make_unique<PdfFileOutput>(path))
{
    *m_File << "%PDF-" << m_Version << "\r\n%\x7F\x80\x81\x82\r\n\r\n";
    // Entry 0 heads the list of free numbers, so real objects start at 1 and 0 can stand for no
    // object. In m_Offsets a 0 means not written, which no real position equals because the file
    // header comes first.
    m_Offsets.push_back(0);
}

CPdf::~CPdf()
{
    // A file that could not be written whole is not finished: the output
    // removes it.
    if (m_State != State::Open || m_File->Failed())
        return;
    try {
        Finish();
    } catch (...) {
        // A destructor must not throw. An unfinished document is never
        // committed, so the target keeps what it had; callers that must know
        // call Finish themselves, which reports the failure.
    }
}

void CPdf::CheckOpen() const
{
    if (m_State != State::Open)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, "Pdf", 37);
    m_File->ThrowIfFailed();
}

void CPdf::CheckWritable(std::uint32_t object) const
{
    CheckOpen();
    // Accepts just the numbers that AllocObject has handed out.
    if (object == 0 || object >= m_Offsets.size())
        THROW_MY_EXCEPTION_AT(E_INVALIDARG, "Pdf", 45);
}

// Runs write as one unit: if it throws, the file is cut back to where the unit began and the error
// goes on. Units may nest; an inner one cuts back to its own start, and the outer one then cuts
// further back to its start.
template <class Write>
void CPdf::WriteWhole(Write&& write)
{
    CheckOpen();
    const std::int64_t start = m_File->Position();
    try {
        write();
    } catch (...) {
        if (!m_File->Failed()) {
            try {
                m_File->Truncate(start);
                // Objects that lay in the removed part count as unwritten again. With a start of
                // 400, an offset of 500 becomes 0 while 300 stays. Their numbers remain reserved
                // and end up as free entries.
                for (std::int64_t& offset : m_Offsets)
                    if (offset >= start)
                        offset = 0;
            } catch (...) {
                // The output has failed now; the first error tells why.
            }
        }
        throw;
    }
}

std::uint32_t CPdf::AllocObject()
{
    CheckOpen();
    m_Offsets.push_back(0);
    return std::uint32_t(m_Offsets.size() - 1);
}

void CPdf::WriteObject(std::uint32_t object, const PdfValue& value)
{
    CheckWritable(object);
    WriteWhole([&] {
        const std::int64_t position = m_File->Position();
        *m_File << object << " 0 obj\r\n";
        value.Write(*m_File, 1);
        *m_File << "\r\nendobj\r\n\r\n";
        // Recorded last, so an object that fails half way never has an offset.
        m_Offsets[object] = position;
    });
}

std::uint32_t CPdf::NewObject(const PdfValue& value)
{
    const std::uint32_t object = AllocObject();
    WriteObject(object, value);
    return object;
}

void CPdf::WriteStream(PdfDictionary dict, PdfStreamSource& source, std::uint32_t object)
{
    CheckWritable(object);
    WriteWhole([&] {
        const std::int64_t length = source.Length();
        std::uint32_t lengthObject = 0;
        // A length of -1 means that the size is known only after writing. The dictionary then
        // refers to a separate object, which is written after the stream with the counted bytes.
        if (length == -1) {
            lengthObject = AllocObject();
            dict.Set("Length", PdfValue::MakeReference(lengthObject));
        } else {
            dict.Set("Length", PdfValue(length));
        }
        if (source.Compress())
            dict.Set("Filter", PdfValue::MakeName("FlateDecode"));

        const std::int64_t position = m_File->Position();
        *m_File << object << " 0 obj\r\n";
        dict.Write(*m_File, 1);
        *m_File << "\r\nstream\r\n";
        const std::int64_t start = m_File->Position();
        source.Write(*m_File);
        const std::int64_t written = m_File->Position() - start;
        // The dictionary would lie about the data.
        if (length != -1 && written != length)
            THROW_MY_EXCEPTION_AT(E_UNEXPECTED, "Pdf", 119);
        // This line break comes after the count was taken, as Length must not include it.
        if (written != 0)
            *m_File << "\r\n";
        *m_File << "endstream\r\nendobj\r\n\r\n";
        if (length == -1)
            WriteObject(lengthObject, PdfValue(written));
        m_Offsets[object] = position;
    });
}

void CPdf::Finish()
{
    WriteWhole([&] {
        // A document without pages still gets its page tree.
        if (m_PageTree == 0)
            m_PageTree = AllocObject();
        // The tree is written here because its list of pages is complete only now; the pages have
        // named its number as their parent since they were added.
        std::vector<PdfValue> kids;
        for (std::uint32_t page : m_Pages)
            kids.push_back(PdfValue::MakeReference(page));
        PdfDictionary tree("Pages");
        tree.Set("Kids", PdfValue(std::move(kids)));
        tree.Set("Count", PdfValue(std::int64_t(m_Pages.size())));
        WriteObject(m_PageTree, tree);

        PdfDictionary catalog("Catalog");
        catalog.Set("Pages", PdfValue::MakeReference(m_PageTree));
        WriteXrefAndTrailer(NewObject(catalog));
    });
    // Outside WriteWhole, since a committed file must not be cut back. The state changes after it,
    // so a Commit that throws does not leave the document marked as finished.
    m_File->Commit();
    m_State = State::Finished;
}

void CPdf::WriteXrefAndTrailer(std::uint32_t catalog)
{
    *m_File << "\r\n";
    // Taken after the line break, because startxref must point at the xref keyword itself.
    const std::int64_t xref = m_File->Position();
    const auto size = std::int64_t(m_Offsets.size());
    *m_File << "xref\r\n0 " << size << "\r\n";
    // Numbers reserved but never written (or taken back) are free: entry 0
    // heads their list and each names the next, the last one 0.
    auto nextFree = [&](std::size_t after) {
        // With five entries of which 2 and 4 are unwritten, entry 0 names 2, entry 2 names 4 and
        // entry 4 names 0.
        for (std::size_t i = after + 1; i < m_Offsets.size(); ++i)
            if (m_Offsets[i] == 0)
                return static_cast<long long>(i);
        return 0LL;
    };
    for (std::size_t i = 0; i < m_Offsets.size(); ++i) {
        const bool free = i == 0 || m_Offsets[i] == 0;
        // The format makes an entry exactly 20 bytes (10 + 1 + 5 + 1 + 1 + 2), since readers find
        // an entry by multiplying its number.
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld %05d %c\r\n",
                      free ? nextFree(i) : static_cast<long long>(m_Offsets[i]), i == 0 ? 65535 : 0,
                      free ? 'f' : 'n');
        *m_File << entry;
    }

    // A given seed yields the same sixteen bytes on each run, which makes the ID repeatable. Both
    // halves of the ID are equal, as is usual for a newly created file.
    std::mt19937 random(m_IdSeed ? *m_IdSeed : std::random_device()());
    std::vector<std::uint8_t> id(16);
    for (std::uint8_t& b : id)
        b = std::uint8_t(random());
    PdfDictionary trailer;
    trailer.Set("Size", PdfValue(size));
    trailer.Set("Root", PdfValue::MakeReference(catalog));
    trailer.Set("ID", PdfValue(std::vector<PdfValue>{PdfValue::MakeHexString(id),
                                                     PdfValue::MakeHexString(id)}));
    *m_File << "trailer\r\n";
    trailer.Write(*m_File, 1);
    *m_File << "\r\nstartxref\r\n" << xref << "\r\n%%EOF";
}

void CPdf::Abort()
{
    if (m_State != State::Open)
        THROW_MY_EXCEPTION_AT(E_UNEXPECTED, "Pdf", 191);
    // Set before Discard, so that the destructor does not try to finish the document even if
    // Discard throws.
    m_State = State::Aborted;
    m_File->Discard();
}

// --- pages, images, forms --------------------------------------------------

void CPdf::AddPage(PdfPageContent& content)
{
    CheckOpen();
    // The first page reserves the tree's number, because its Parent entry needs it long before the
    // tree is written.
    if (m_PageTree == 0)
        m_PageTree = AllocObject();
    const std::uint32_t page = AllocObject();
    const std::uint32_t contents = AllocObject();
    PdfDictionary dict("Page");
    dict.Set("Parent", PdfValue::MakeReference(m_PageTree));
    dict.Set("MediaBox", PdfValue(PdfReals({0, 0, content.Width(), content.Height()})));
    // This may write graphics state objects. They stay outside the WriteWhole below because the
    // maps keep their numbers for later pages, even when this page is taken back.
    dict.Set("Resources", PdfValue(MakeResources(content)));
    dict.Set("Contents", PdfValue::MakeReference(contents));
    // Must come before WriteStream, which asks the content for its length and whether it is
    // compressed.
    content.Deflate(m_Deflater);
    // A page whose content cannot be written is taken back with it.
    WriteWhole([&] {
        WriteObject(page, dict);
        WriteStream(PdfDictionary(), content, contents);
    });
    // Reached only when both objects are written, so a failed page does not appear in the tree.
    m_Pages.push_back(page);
}

PdfImageInfo CPdf::AddJpegImage(const std::string& path, bool reference,
                                const PdfImageOptions& options)
{
    CheckOpen();
    // Read before a number is reserved, so a file that is refused leaves no trace in the document.
    const JpegFrameHeader header = ReadJpegFrameHeader(path);
    if (reference) {
        std::string file = path;
        // Double backslashes go first so that a pair becomes one slash. If single ones were
        // replaced first, a pair would become two slashes.
        for (const char* from : {"\\\\", "\\"})
            for (std::size_t at = file.find(from); at != std::string::npos;
                 at = file.find(from, at + 1))
                file.replace(at, std::char_traits<char>::length(from), "/");
        PdfDictionary spec("Filespec");
        spec.Set("F", PdfValue::MakeString(file));
        PdfDictionary dict = JpegImageDictionary(header, options);
        // The stream here is empty and the data lies in the named file, so the filter goes under
        // FFilter, which applies to external data; Filter would describe the empty stream.
        dict.Set("FFilter", PdfValue::MakeName("DCTDecode"));
        dict.Set("F", PdfValue(spec));
        PdfEmptySource empty;
        return AddJpegStream(header, std::move(dict), empty);
    }
    PdfDictionary dict = JpegImageDictionary(header, options);
    dict.Set("Filter", PdfValue::MakeName("DCTDecode"));
    PdfFileSource source(path);
    return AddJpegStream(header, std::move(dict), source);
}

PdfImageInfo CPdf::AddJpegImage(std::span<const std::uint8_t> bytes, const PdfImageOptions& options)
{
    CheckOpen();
    const JpegFrameHeader header = ReadJpegFrameHeader(bytes);
    PdfDictionary dict = JpegImageDictionary(header, options);
    dict.Set("Filter", PdfValue::MakeName("DCTDecode"));
    PdfMemorySource source(bytes.data(), bytes.size());
    return AddJpegStream(header, std::move(dict), source);
}

PdfDictionary CPdf::JpegImageDictionary(const JpegFrameHeader& header,
                                        const PdfImageOptions& options)
{
    const bool grey = header.components == 1;
    PdfDictionary dict("XObject");
    dict.Set("Subtype", PdfValue::MakeName("Image"));
    dict.Set("Width", PdfValue(header.width));
    dict.Set("Height", PdfValue(header.height));
    dict.Set("BitsPerComponent", PdfValue(8));
    dict.Set("Interpolate", PdfValue(true));
    // The ICC spaces are RGB: a grey image keeps the grey device space, as
    // a colour space of three components cannot describe one-sample pixels.
    if (options.colorSpace != 0 && !grey)
        dict.Set("ColorSpace", PdfValue::MakeReference(options.colorSpace));
    else
        dict.Set("ColorSpace", PdfValue::MakeName(grey ? "DeviceGray" : "DeviceRGB"));
    // Decode 1 0 inverts the samples: 0 counts as full and 255 as nothing.
    if (grey && options.greyIsMask) {
        dict.Set("S", PdfValue::MakeName("Alpha"));
        dict.Set("Decode", PdfValue(std::vector<PdfValue>{PdfValue(1), PdfValue(0)}));
    }
    if (options.softMask != 0)
        dict.Set("SMask", PdfValue::MakeReference(options.softMask));
    return dict;
}

PdfImageInfo CPdf::AddJpegStream(const JpegFrameHeader& header, PdfDictionary dict,
                                 PdfStreamSource& source)
{
    // If the write fails, this number stays reserved and is listed as free in the table.
    const std::uint32_t object = AllocObject();
    WriteStream(std::move(dict), source, object);
    return {object, header.width, header.height};
}

PdfImageInfo CPdf::AddImage(const std::string& path, bool reference)
{
    return AddJpegImage(path, reference, PdfImageOptions());
}

std::uint32_t CPdf::AddIccColorSpace(PdfStreamSource& profile)
{
    // Both numbers are reserved first because the array refers to the stream written after it. The
    // array's number is the one to pass as the colorSpace option. N is 3, so the profile must
    // describe three components.
    const std::uint32_t array = AllocObject();
    const std::uint32_t stream = AllocObject();
    WriteWhole([&] {
        WriteObject(array, PdfValue(std::vector<PdfValue>{PdfValue::MakeName("ICCBased"),
                                                          PdfValue::MakeReference(stream)}));
        PdfDictionary dict;
        dict.Set("N", PdfValue(3));
        dict.Set("Alternate", PdfValue::MakeName("DeviceRGB"));
        WriteStream(dict, profile, stream);
    });
    return array;
}

std::uint32_t CPdf::AddIccColorSpace(const void* profile, std::size_t count)
{
    PdfMemorySource source(profile, count);
    return AddIccColorSpace(source);
}

std::uint32_t CPdf::AddForm(PdfFormXObject& form)
{
    CheckOpen();
    form.Deflate(m_Deflater);
    PdfDictionary dict("XObject");
    dict.Set("Subtype", PdfValue::MakeName("Form"));
    dict.Set("FormType", PdfValue(1));
    const PdfBox& box = form.BBox();
    dict.Set("BBox", PdfValue(PdfReals({box.left, box.bottom, box.right, box.top})));
    const std::vector<double>& m = form.Matrix();
    // The identity is the default in PDF and is left out.
    if (m != std::vector<double>{1, 0, 0, 1, 0, 0})
        dict.Set("Matrix", PdfValue(PdfReals({m[0], m[1], m[2], m[3], m[4], m[5]})));
    if (form.HasGroup())
        dict.Set("Group", PdfValue(form.GroupDictionary()));
    // Done before the form's own number is reserved; it may come back into AddForm through
    // GetSoftMaskGState to write a mask's group.
    dict.Set("Resources", PdfValue(MakeResources(form)));
    dict.Set("Length", PdfValue(form.Length()));
    const std::uint32_t object = AllocObject();
    WriteStream(dict, form, object);
    return object;
}

std::uint32_t CPdf::GetSoftMaskGState(std::uint32_t mask)
{
    CheckOpen();
    // One state serves all uses of a mask. It enters the map after it has been written, so a
    // failed attempt is made anew next time.
    if (const auto it = m_SoftMasks.find(mask); it != m_SoftMasks.end())
        return it->second;
    // The mask image fills the unit square; PDF places it by the transform in force when the state
    // is set.
    PdfTransparencyGroupForm form(0, 0, PdfBox{0, 1, 0, 1});
    form.DrawImage(mask, 0, 0, 1, 1, 0);
    const std::uint32_t group = AddForm(form);

    PdfDictionary softMask("Mask");
    softMask.Set("S", PdfValue::MakeName("Luminosity"));
    softMask.Set("G", PdfValue::MakeReference(group));
    // A black backdrop has luminosity 0, so whatever lies outside the mask image is hidden.
    softMask.Set("BC", PdfValue(PdfReals({0, 0, 0})));
    PdfDictionary state("ExtGState");
    state.Set("SMask", PdfValue(softMask));
    const std::uint32_t object = NewObject(state);
    m_SoftMasks.emplace(mask, object);
    return object;
}

std::uint32_t CPdf::GetOpacityGState(std::uint32_t thousandths)
{
    CheckOpen();
    if (const auto it = m_Opacities.find(thousandths); it != m_Opacities.end())
        return it->second;
    PdfDictionary state("ExtGState");
    // The key is a whole number, so equal opacities meet in the map without comparing fractions:
    // 500 gives 0.5. The lower-case key is for fills, the upper-case one for strokes.
    state.Set("ca", PdfValue(thousandths / 1000.0));
    state.Set("CA", PdfValue(thousandths / 1000.0));
    const std::uint32_t object = NewObject(state);
    m_Opacities.emplace(thousandths, object);
    return object;
}

// Can write new objects to the file through the two state getters, so it must be called before the
// object that will hold the resources is begun; PDF objects cannot lie inside one another.
PdfDictionary CPdf::MakeResources(const PdfContentStream& content)
{
    CheckOpen();
    PdfDictionary resources;
    resources.Set("ProcSet", PdfValue(PdfNames({"PDF", "Text", "ImageB", "ImageC", "ImageI"})));
    if (!content.ImageNames().empty()) {
        PdfDictionary xobjects;
        for (const auto& [image, name] : content.ImageNames())
            xobjects.Set(name, PdfValue::MakeReference(image));
        resources.Set("XObject", PdfValue(xobjects));
    }
    // Soft masks and opacities share one dictionary, so the names the content gives them must
    // differ.
    if (!content.GStateNames().empty() || !content.OpacityNames().empty()) {
        PdfDictionary states;
        for (const auto& [mask, name] : content.GStateNames())
            states.Set(name, PdfValue::MakeReference(GetSoftMaskGState(mask)));
        for (const auto& [thousandths, name] : content.OpacityNames())
            states.Set(name, PdfValue::MakeReference(GetOpacityGState(thousandths)));
        resources.Set("ExtGState", PdfValue(states));
    }
    return resources;
}
