// The pull reader of archive XML: the document read to its end token by
// token with names, attributes and positions, then again by elements with
// their texts, as the archive reader reads items.
#include "../FuzzCommon.h"

#include "Common/XmlPullReader.h"

namespace {

void ReadElements(TXmlPullReader& R, int Depth)
{
    while (R.readNextStartElement()) {
        R.attributes().value(QLatin1String("xml:space"));
        if (Depth % 2) {
            R.readElementText(TXmlPullReader::IncludeChildElements);
        } else if (Depth < 8) {
            ReadElements(R, Depth + 1);
        } else {
            R.skipCurrentElement();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = Fuzz::Bytes(Data, Size);
    {
        TXmlPullReader R(Bytes);
        while (!R.atEnd()) {
            R.readNext();
            R.name();
            R.text();
            R.attributes().hasAttribute(QLatin1String("elementCount"));
        }
        R.hasError();
        R.errorString();
        R.lineNumber();
        R.columnNumber();
    }
    {
        auto Device = Fuzz::Stream(Bytes);
        TXmlPullReader R(Device.get());
        ReadElements(R, 0);
        R.readElementText(TXmlPullReader::SkipChildElements);
        R.lineNumber();
    }
    return 0;
}
