// SPDX-License-Identifier: MIT
// How an address the operator writes is read, wherever it is written: the
// window's --net, velmora-cli's --net and a line of a scales list. One table
// for all of them, so none drifts from the others.
#pragma once

#include <QString>

#include <vector>

namespace velmora::test {

struct AddressCase {
    const char* tag;
    const char* text;
    // What a scales list and velmora-cli take it for ("HOST:PORT"); null when
    // they refuse it.
    const char* asAddressOrName;
    bool addressOnlyTakes; // the window takes it (four numbers only)
    // A part of the reason given when it is refused (by velmora-cli).
    const char* error;
};

inline const std::vector<AddressCase>& addressCases() {
    static const std::vector<AddressCase> cases{
        {"full", "127.0.0.1", "127.0.0.1:55555", true, ""},
        {"with port", "127.0.0.1:4000", "127.0.0.1:4000", true, ""},
        {"zeros", "0.0.0.0:9", "0.0.0.0:9", true, ""},
        {"top", "255.255.255.255", "255.255.255.255:55555", true, ""},
        {"two numbers", "127.1", nullptr, false, "2 numbers where an IPv4 address has four"},
        {"three numbers", "127.4.1", nullptr, false, "3 numbers where an IPv4 address has four"},
        {"shop typo", "192.168.21:55555", nullptr, false, "3 numbers"},
        {"one number", "2130706433", nullptr, false, "a single number"},
        {"five numbers", "1.2.3.4.5", nullptr, false, "5 numbers"},
        {"256", "127.0.0.256", nullptr, false, "256 is more than 255"},
        {"999", "999.1.1.1", nullptr, false, "999 is more than 255"},
        {"long number", "1.2.3.0004", nullptr, false, "leading zero"},
        {"leading zero", "010.0.0.1", nullptr, false, "010 has a leading zero"},
        {"leading zero last", "127.0.0.01", nullptr, false, "01 has a leading zero"},
        {"empty number", "1..2.3", nullptr, false, "a dot without a number"},
        {"trailing dot", "1.2.3.4.", nullptr, false, "a dot without a number"},
        {"empty", "", nullptr, false, "no address"},
        {"port alone", ":55555", nullptr, false, "no address"},
        {"name", "scale.local", "scale.local:55555", false, ""},
        {"name with port", "shop-7.local:4000", "shop-7.local:4000", false, ""},
        {"single label", "deli", "deli:55555", false, ""},
        {"name, digit last", "scale1", "scale1:55555", false, ""},
        {"hyphen first", "-deli.local", nullptr, false, "not an IPv4 address or host name"},
        {"underscore", "deli_1.local", nullptr, false, "not an IPv4 address or host name"},
        {"space", "a b", nullptr, false, "not an IPv4 address or host name"},
        {"numeric last label", "shop.123", nullptr, false, "not an IPv4 address or host name"},
        {"hex short form", "10.1.0x2", nullptr, false, "not an IPv4 address or host name"},
        {"hex number", "0x7f000001", nullptr, false, "not an IPv4 address or host name"},
        {"hex first", "0x7f.0.0.1", nullptr, false, "not an IPv4 address or host name"},
        {"label of 64", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.local", nullptr,
         false, "not an IPv4 address or host name"},
        {"port 0", "127.0.0.1:0", nullptr, false, "the port must be a number from 1 to 65535"},
        {"port 65536", "127.0.0.1:65536", nullptr, false, "the port must be a number from 1 to 65535"},
        {"port empty", "127.0.0.1:", nullptr, false, "the port must be a number from 1 to 65535"},
        {"port signed", "127.0.0.1:+80", nullptr, false, "the port must be a number from 1 to 65535"},
        {"space before", " 127.0.0.1", nullptr, false, "not an IPv4 address or host name"},
    };
    return cases;
}

} // namespace velmora::test
