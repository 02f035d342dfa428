-- Catalogue saves already committed, by the key the client sent with them
-- (HTTP header Idempotency-Key) and a digest of their changes. A row is
-- written in the save's own transaction, so a key is on record exactly when
-- its changes are: a save sent again after its answer was lost is answered
-- from here and not stored twice.
CREATE TABLE APPLIED_SAVES (
    SAVE_KEY VARCHAR(64) NOT NULL PRIMARY KEY,
    DELTA_DIGEST CHAR(64) NOT NULL,
    ERROR_COUNT INTEGER NOT NULL,
    ERROR_PACKET BLOB SUB_TYPE 0,
    APPLIED_AT TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL
);
