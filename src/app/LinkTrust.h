#pragma once

// Where the text of a link came from, which decides what the link may do.
enum class TLinkTrust {
    // Text from outside the program (server messages, library entries, partner
    // data, download names): only web addresses may be opened.
    Outside,
    // The program's own texts (its language tables): every command.
    Program,
};
