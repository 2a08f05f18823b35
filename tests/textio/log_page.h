// The fixed head and tail of a run-log page, as the tests expect them.
#pragma once

inline constexpr char kLogHead[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \"http://www.w3.org/TR/html4/loose.dtd\">\r"
    "<html>\r<head>\r</head>\r<body>\r";
inline constexpr char kLogTail[] = "<hr>\r</body>\r</html>\r";
