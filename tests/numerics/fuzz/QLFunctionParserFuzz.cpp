// libFuzzer target: any text given to the expression parser is either
// refused with a message or becomes a program whose evaluation stays within
// its stack and gives a finite number.

#include "QLFunctionParser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QLFunctionParser parser;
    parser.setSeed(1);
    parser.setVariableNames({QStringLiteral("x"), QStringLiteral("y")});
    const bool parsed = parser.setFunctionString(text);
    if (!parsed && parser.errorString().isEmpty())
        std::abort();
    if (parsed && !parser.errorString().isNull())
        std::abort();
    if (parser.program().size() > QLFunctionParser::kMaxTokens)
        std::abort();
    const double values[] = {0.5, -3.0};
    if (!std::isfinite(parser.resultForVariableValues(values)))
        std::abort();
    (void)parser.commandString();
    parser.replaceVariable(QStringLiteral("y"), 2.0);
    if (parser.containsVariable(QStringLiteral("y")))
        std::abort();
    if (!std::isfinite(parser.resultForVariableValues(values)))
        std::abort();
    const QLFunctionParser copy(parser);
    if (copy.errorString() != parser.errorString())
        std::abort();
    return 0;
}
