// The compiled part of Boost.Beast, built once here (BOOST_BEAST_SEPARATE_COMPILATION).
#include <boost/beast/src.hpp>
