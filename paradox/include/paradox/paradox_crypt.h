#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace host::paradox {

// Paradox's table encryption. The header keeps one 32-bit value that is both
// the checksum of the password and the key of every data block, so a table
// decrypts without its password; the password is checked by comparing its
// checksum with that value.

// The checksum of `password` as the header stores it (0 for an empty one).
// The password is taken as the bytes Paradox saw (the table's code page).
quint32 passwordChecksum(const QByteArray& password);

// Decrypts (or encrypts) one data block of a .DB or .PX file in place.
// `block` is a whole block (a multiple of 256 bytes); `blockNumber` counts
// from 1 as the header's block numbers do.
void decryptTableBlock(char* block, int length, quint32 key, int blockNumber);
void encryptTableBlock(char* block, int length, quint32 key, int blockNumber);

// Decrypts 256-byte chunks of a .MB file in place (`length` a multiple of 256).
void decryptBlobChunks(char* chunks, int length, quint32 key);
void encryptBlobChunks(char* chunks, int length, quint32 key);

}  // namespace host::paradox
