-- The outside product system's database: its product master table, with
-- fixed-width CHAR columns as that system keeps them.
CREATE TABLE SB1010 (
    B1_FILIAL CHAR(2) NOT NULL,
    B1_COD CHAR(15) NOT NULL,
    B1_DESC CHAR(40),
    B1_TIPO CHAR(2),
    B1_UM CHAR(2),
    B1_PRV1 DOUBLE PRECISION,
    B1_MARKUP DOUBLE PRECISION,
    B1_GCCUSTO CHAR(9),
    B1_CCCUSTO CHAR(9),
    B1_PROREC CHAR(1),
    B1_PRPAI CHAR(15),
    B1_DPRODP CHAR(40),
    D_E_L_E_T_ CHAR(1) DEFAULT ' ' NOT NULL,
    R_E_C_N_O_ INTEGER NOT NULL PRIMARY KEY
);
