#include "fonts.h"

#include <QFont>
#include <QStringList>

namespace sarvik {

void PinFontSubstitutions() {
    // Liberation has the metrics of the Windows faces, so text fits the fixed-size controls as
    // laid out; DejaVu, wider, is the face every Debian desktop has. Qt tries these before the
    // system's own aliases, which could pick any face (the URW fonts turn Courier into a thin
    // Nimbus Mono).
    QFont::insertSubstitutions(QStringLiteral("COURIER"), {QStringLiteral("Liberation Mono"),
                                                           QStringLiteral("DejaVu Sans Mono")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

}  // namespace sarvik
