// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/utils/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace qf {

// Writes a double as text by taking its shortest round-trip digits and exponent and laying them
// out by hand. Special values return early; the rest falls into one of four layouts, chosen by
// where the decimal point lies.
QByteArray formatNumberUtf8(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
    // -0 equals 0, so it ends here too and loses its sign.
    if (value == 0)
        return QByteArrayLiteral("0.0");

    // Shortest round-trip digits in scientific form, e.g. "1.2345e+02".
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string sci(buf, res.ptr);

    const bool negative = sci[0] == '-';
    if (negative)
        sci.erase(0, 1);
    const auto ePos = sci.find('e');
    std::string digits;
    for (size_t i = 0; i < ePos; ++i) {
        if (sci[i] != '.')
            digits.push_back(sci[i]);
    }
    const int exponent = std::atoi(sci.c_str() + ePos + 1);
    // For 123.45 the digits are "12345", so k = 5, the exponent is 2 and n = 3.
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point relative to the digits

    std::string out;
    if (negative)
        out.push_back('-');
    // 1500 has digits "15" and n = 4, so two zeros are added: "1500.0".
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        out += digits.substr(0, static_cast<size_t>(n));
        out.push_back('.');
        out += digits.substr(static_cast<size_t>(n));
    } else if (-6 < n && n <= 0) {
        // 0.00012 has n = -3, so three zeros follow the point. 1e-6 (n = -5) still fits here; 1e-7
        // does not.
        out += "0.";
        out.append(static_cast<size_t>(-n), '0');
        out += digits;
    } else {
        out.push_back(digits[0]);
        if (k > 1) {
            out.push_back('.');
            out += digits.substr(1);
        }
        out.push_back('e');
        out.push_back(n - 1 >= 0 ? '+' : '-');
        // Going through an integer drops the padding of "e-07", giving "e-7".
        out += std::to_string(std::abs(n - 1));
    }
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

QString formatNumber(double value)
{
    return QString::fromLatin1(formatNumberUtf8(value));
}

}  // namespace qf
