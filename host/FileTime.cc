/*
 * Tells whether a date and time can exist, from its fields alone.
 */
#include "host/OutputFile.h"

namespace dimcut {

bool FileTime::isValid() const {
  static const int kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested first, since it indexes the table.
  if (month < 1 || month > 12 || day < 1 || day > kDaysInMonth[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

}  // namespace dimcut
