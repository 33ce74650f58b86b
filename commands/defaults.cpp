/*
 * Holds one constant: thirty years in ascending order, five to a line, a tab after each.
 */
#include "commands/commands.h"

namespace tamboril {

const char* const kDefaultAnalogYears =
    "1911\t1912\t1913\t1914\t1915\t\n"
    "1918\t1919\t1923\t1925\t1926\t\n"
    "1929\t1957\t1958\t1963\t1965\t\n"
    "1968\t1969\t1972\t1977\t1980\t\n"
    "1983\t1986\t1987\t1991\t1992\t\n"
    "1994\t2002\t2003\t2004\t2006\t";

}  // namespace tamboril
