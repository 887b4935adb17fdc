#include "tools/common/gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace limu::tools {

namespace {

enum class Form : unsigned char { Unknown, Yes, No };

bool RoundTrips(char16_t unit) {
    if (unit == 0 || QChar::isSurrogate(unit))
        return false;
    // One converter pair for all questions: opening a converter costs far more than a question.
    // Their error flags stay set once raised, so the answer is the round trip alone: a unit
    // without a form comes back as a substitute.
    static QStringEncoder encoder("GBK");
    static QStringDecoder decoder("GBK");
    encoder.resetState();
    decoder.resetState();
    const QString text(QChar{unit});
    const QByteArray bytes = encoder.encode(text);
    return !bytes.isEmpty() && QString(decoder.decode(bytes)) == text;
}

} // namespace

bool HasGbkForm(char16_t unit) {
    // Names use a few thousand distinct characters; asking the converter once per code unit
    // keeps a whole-tree build fast.
    static std::array<Form, 65536> forms{};
    Form& form = forms[unit];
    if (form == Form::Unknown)
        form = RoundTrips(unit) ? Form::Yes : Form::No;
    return form == Form::Yes;
}

qsizetype FirstWithoutGbkForm(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!HasGbkForm(text.at(i).unicode()))
            return i;
    }
    return -1;
}

QByteArray EncodeGbk(const QString& text, bool* ok) {
    QStringEncoder encoder("GBK");
    QByteArray bytes = encoder.encode(text);
    *ok = !encoder.hasError() && FirstWithoutGbkForm(text) < 0;
    return bytes;
}

QString DecodeGbk(const QByteArray& bytes, bool* ok) {
    QStringDecoder decoder("GBK");
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    return text;
}

} // namespace limu::tools
