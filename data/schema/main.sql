-- Main database of one doctor: patients, the practice's settings, doctors and
-- users, contract periods, document counters and the code lists the program
-- binds to. The database itself is created (default character set WIN1251)
-- and committed by the program's script runner.
--
-- Key convention: a new row is inserted with key 0 (or no key at all); the
-- table's BEFORE INSERT trigger then takes the key from the table's
-- generator. Callers read the new key back with RETURNING.

-- Regional health insurance funds
CREATE TABLE RZOKCODES (
  RZOK_ID    INTEGER NOT NULL,
  RZOK_COD   VARCHAR(2),
  RZOK_NAME  VARCHAR(100),
  CONSTRAINT PK_RZOKCODES PRIMARY KEY (RZOK_ID)
);
CREATE GENERATOR GEN_RZOKCODES_ID;
SET TERM ^ ;
CREATE TRIGGER RZOKCODES_BI FOR RZOKCODES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RZOK_ID IS NULL OR NEW.RZOK_ID = 0) THEN
    NEW.RZOK_ID = GEN_ID(GEN_RZOKCODES_ID, 1);
END^
SET TERM ; ^

-- Health regions
CREATE TABLE HEALTREGCODES (
  HELT_REG_ID    INTEGER NOT NULL,
  HELT_REG_COD   VARCHAR(2),
  HELT_REG_NAME  VARCHAR(100),
  CONSTRAINT PK_HEALTREGCODES PRIMARY KEY (HELT_REG_ID)
);
CREATE GENERATOR GEN_HEALTREGCODES_ID;
SET TERM ^ ;
CREATE TRIGGER HEALTREGCODES_BI FOR HEALTREGCODES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.HELT_REG_ID IS NULL OR NEW.HELT_REG_ID = 0) THEN
    NEW.HELT_REG_ID = GEN_ID(GEN_HEALTREGCODES_ID, 1);
END^
SET TERM ; ^

-- Municipalities; digits 3-4 of a practice registration number name one
CREATE TABLE OBSHINACODES (
  OBSHINA_ID    INTEGER NOT NULL,
  OBSHINA_COD   VARCHAR(10),
  OBSHINA_NAME  VARCHAR(100),
  CONSTRAINT PK_OBSHINACODES PRIMARY KEY (OBSHINA_ID)
);
CREATE GENERATOR GEN_OBSHINACODES_ID;
SET TERM ^ ;
CREATE TRIGGER OBSHINACODES_BI FOR OBSHINACODES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.OBSHINA_ID IS NULL OR NEW.OBSHINA_ID = 0) THEN
    NEW.OBSHINA_ID = GEN_ID(GEN_OBSHINACODES_ID, 1);
END^
SET TERM ; ^

-- The fund's drug list; a drug that leaves the list stays, marked inactive.
-- Every column but the key is text, as the drug-list import writes it.
CREATE TABLE MEDLIST (
  MED_ID          INTEGER NOT NULL,
  NZOK_COD        VARCHAR(7),
  ATC             VARCHAR(7),
  INTER_NAME      VARCHAR(30),
  SELL_NAME       VARCHAR(200),
  QUANT_MED_MAT   VARCHAR(40),
  PACK            VARCHAR(10),
  MED_FORM        VARCHAR(240),
  PREDPIS_GROUP   VARCHAR(5),
  PAY_NZOK_LEVEL  VARCHAR(40),
  PREDPIS         VARCHAR(400),
  MAX_PRICE       VARCHAR(20),
  ACTIVE_MED      CHAR(1),
  SINGLERP        VARCHAR(1),
  CONSTRAINT PK_MEDLIST PRIMARY KEY (MED_ID)
);
CREATE GENERATOR GEN_MEDLIST_ID;
SET TERM ^ ;
CREATE TRIGGER MEDLIST_BI FOR MEDLIST ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.MED_ID IS NULL OR NEW.MED_ID = 0) THEN
    NEW.MED_ID = GEN_ID(GEN_MEDLIST_ID, 1);
END^
SET TERM ; ^

-- Diagnosis groups of the ICD tree; IN_GROUP is the parent group, -1 at the top
CREATE TABLE MKB_GROUP (
  GROUP_ID    INTEGER NOT NULL,
  GROUP_NAME  VARCHAR(255),
  IN_GROUP    INTEGER,
  ACTIVE_GR   CHAR(1),
  CONSTRAINT PK_MKB_GROUP PRIMARY KEY (GROUP_ID)
);
CREATE GENERATOR GEN_MKB_GROUP_ID;
SET TERM ^ ;
CREATE TRIGGER MKB_GROUP_BI FOR MKB_GROUP ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.GROUP_ID IS NULL OR NEW.GROUP_ID = 0) THEN
    NEW.GROUP_ID = GEN_ID(GEN_MKB_GROUP_ID, 1);
END^
SET TERM ; ^

-- ICD-10 diagnosis codes; a group in use cannot be deleted
CREATE TABLE MKB_CODE (
  MKB_ID       INTEGER NOT NULL,
  MKB_CODE     VARCHAR(10),
  DESEAS_NAME  VARCHAR(500),
  GROUP_ID     INTEGER,
  ACTIVE_MKB   CHAR(1),
  CONSTRAINT PK_MKB_CODE PRIMARY KEY (MKB_ID),
  CONSTRAINT FK_MKB_CODE_GROUP FOREIGN KEY (GROUP_ID) REFERENCES MKB_GROUP (GROUP_ID)
);
CREATE GENERATOR GEN_MKB_CODE_ID;
SET TERM ^ ;
CREATE TRIGGER MKB_CODE_BI FOR MKB_CODE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.MKB_ID IS NULL OR NEW.MKB_ID = 0) THEN
    NEW.MKB_ID = GEN_ID(GEN_MKB_CODE_ID, 1);
END^
SET TERM ; ^

-- Drugs the fund allows for each diagnosis; rebuilt by every drug-list import
CREATE TABLE MKB_MED_RELATION (
  MKB_ID    INTEGER,
  MED_ID    INTEGER,
  MKB       VARCHAR(10),
  NZOK_COD  VARCHAR(7),
  CONSTRAINT FK_MKB_MED_RELATION_MKB FOREIGN KEY (MKB_ID) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_MKB_MED_RELATION_MED FOREIGN KEY (MED_ID) REFERENCES MEDLIST (MED_ID)
);

-- Health programmes
CREATE TABLE CODECOMMONPROGRAMS (
  COMMPROG_ID    INTEGER NOT NULL,
  COMMPROG_CODE  VARCHAR(10),
  COMMPROG_NAME  VARCHAR(200),
  CONSTRAINT PK_CODECOMMONPROGRAMS PRIMARY KEY (COMMPROG_ID),
  CONSTRAINT UQ_CODECOMMONPROGRAMS_CODE UNIQUE (COMMPROG_CODE)
);
CREATE GENERATOR GEN_CODECOMMONPROGRAMS_ID;
SET TERM ^ ;
CREATE TRIGGER CODECOMMONPROGRAMS_BI FOR CODECOMMONPROGRAMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.COMMPROG_ID IS NULL OR NEW.COMMPROG_ID = 0) THEN
    NEW.COMMPROG_ID = GEN_ID(GEN_CODECOMMONPROGRAMS_ID, 1);
END^
SET TERM ; ^

-- Immunisations; the code is kept in a fixed width, padded with blanks
CREATE TABLE CODEIMMUNIZATIONS (
  IMMUNPROG_ID    INTEGER NOT NULL,
  IMMUNPROG_CODE  CHAR(10),
  IMMUNPROG_NAME  VARCHAR(200),
  ENABLED_YN      CHAR(1),
  CONSTRAINT PK_CODEIMMUNIZATIONS PRIMARY KEY (IMMUNPROG_ID),
  CONSTRAINT UQ_CODEIMMUNIZATIONS_CODE UNIQUE (IMMUNPROG_CODE)
);
CREATE GENERATOR GEN_CODEIMMUNIZATIONS_ID;
SET TERM ^ ;
CREATE TRIGGER CODEIMMUNIZATIONS_BI FOR CODEIMMUNIZATIONS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.IMMUNPROG_ID IS NULL OR NEW.IMMUNPROG_ID = 0) THEN
    NEW.IMMUNPROG_ID = GEN_ID(GEN_CODEIMMUNIZATIONS_ID, 1);
END^
SET TERM ; ^

-- Medical specialities; a code beginning with "00" is general practice
CREATE TABLE CODEDOCTORS (
  DOCT_ID        INTEGER NOT NULL,
  DOCT_CODE      CHAR(10),
  DOCTSPEC_NAME  VARCHAR(100),
  CONSTRAINT PK_CODEDOCTORS PRIMARY KEY (DOCT_ID),
  CONSTRAINT UQ_CODEDOCTORS_CODE UNIQUE (DOCT_CODE)
);
CREATE GENERATOR GEN_CODEDOCTORS_ID;
SET TERM ^ ;
CREATE TRIGGER CODEDOCTORS_BI FOR CODEDOCTORS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.DOCT_ID IS NULL OR NEW.DOCT_ID = 0) THEN
    NEW.DOCT_ID = GEN_ID(GEN_CODEDOCTORS_ID, 1);
END^
SET TERM ; ^

-- Dental specialities
CREATE TABLE CODEDENTISTS (
  DENTIST_ID    INTEGER NOT NULL,
  DENTIST_CODE  VARCHAR(10),
  DENTIST_NAME  VARCHAR(200),
  CONSTRAINT PK_CODEDENTISTS PRIMARY KEY (DENTIST_ID),
  CONSTRAINT UQ_CODEDENTISTS_CODE UNIQUE (DENTIST_CODE)
);
CREATE GENERATOR GEN_CODEDENTISTS_ID;
SET TERM ^ ;
CREATE TRIGGER CODEDENTISTS_BI FOR CODEDENTISTS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.DENTIST_ID IS NULL OR NEW.DENTIST_ID = 0) THEN
    NEW.DENTIST_ID = GEN_ID(GEN_CODEDENTISTS_ID, 1);
END^
SET TERM ; ^

-- Laboratory test groups ("packages"); the group code is the text before the first blank
CREATE TABLE CODEOBSERVPACKET (
  OBSERV_ID    INTEGER NOT NULL,
  OBSERV_CODE  VARCHAR(10),
  OBSERV_NAME  VARCHAR(200),
  ENABLED_YN   CHAR(1),
  CONSTRAINT PK_CODEOBSERVPACKET PRIMARY KEY (OBSERV_ID),
  CONSTRAINT UQ_CODEOBSERVPACKET_CODE UNIQUE (OBSERV_CODE)
);
CREATE GENERATOR GEN_CODEOBSERVPACKET_ID;
SET TERM ^ ;
CREATE TRIGGER CODEOBSERVPACKET_BI FOR CODEOBSERVPACKET ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.OBSERV_ID IS NULL OR NEW.OBSERV_ID = 0) THEN
    NEW.OBSERV_ID = GEN_ID(GEN_CODEOBSERVPACKET_ID, 1);
END^
SET TERM ; ^

-- Laboratory tests inside a group, with the fund's price
CREATE TABLE SUB_OBS_CODE (
  SUB_ID        INTEGER NOT NULL,
  OBS_ID        INTEGER,
  OBS_SUB_CODE  VARCHAR(10),
  OBS_NAME      VARCHAR(200),
  PRICE         NUMERIC(15,2),
  ENABLED_YN    CHAR(1),
  CONSTRAINT PK_SUB_OBS_CODE PRIMARY KEY (SUB_ID),
  CONSTRAINT FK_SUB_OBS_CODE_GROUP FOREIGN KEY (OBS_ID) REFERENCES CODEOBSERVPACKET (OBSERV_ID)
);
CREATE GENERATOR GEN_SUB_OBS_CODE_ID;
SET TERM ^ ;
CREATE TRIGGER SUB_OBS_CODE_BI FOR SUB_OBS_CODE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.SUB_ID IS NULL OR NEW.SUB_ID = 0) THEN
    NEW.SUB_ID = GEN_ID(GEN_SUB_OBS_CODE_ID, 1);
END^
SET TERM ; ^

-- Special programmes; one programme per diagnosis code
CREATE TABLE CODESPECIALPROGRAMS (
  SPECIALPROG_ID    INTEGER NOT NULL,
  SPECIALPROG_CODE  VARCHAR(10),
  SPECIALPROG_NAME  VARCHAR(200),
  SPECIALPROG_MKB   VARCHAR(10),
  CONSTRAINT PK_CODESPECIALPROGRAMS PRIMARY KEY (SPECIALPROG_ID),
  CONSTRAINT UQ_CODESPECIALPROGRAMS_MKB UNIQUE (SPECIALPROG_MKB)
);
CREATE GENERATOR GEN_CODESPECIALPROGRAMS_ID;
SET TERM ^ ;
CREATE TRIGGER CODESPECIALPROGRAMS_BI FOR CODESPECIALPROGRAMS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.SPECIALPROG_ID IS NULL OR NEW.SPECIALPROG_ID = 0) THEN
    NEW.SPECIALPROG_ID = GEN_ID(GEN_CODESPECIALPROGRAMS_ID, 1);
END^
SET TERM ; ^

-- The practice's own procedure list; the code is kept padded to 10 characters
-- because other parts compare it with values like '89.03     '
CREATE TABLE CODEPROCEDURE (
  PROCEDURE_ID    INTEGER NOT NULL,
  PROCEDURE_CODE  CHAR(10),
  PROCEDURE_NAME  VARCHAR(200),
  PRICE           NUMERIC(15,2),
  VSD             SMALLINT,
  SURGERPROCED    SMALLINT,
  CONSTRAINT PK_CODEPROCEDURE PRIMARY KEY (PROCEDURE_ID),
  CONSTRAINT UQ_CODEPROCEDURE_CODE UNIQUE (PROCEDURE_CODE)
);
CREATE GENERATOR GEN_CODEPROCEDURE_ID;
SET TERM ^ ;
CREATE TRIGGER CODEPROCEDURE_BI FOR CODEPROCEDURE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PROCEDURE_ID IS NULL OR NEW.PROCEDURE_ID = 0) THEN
    NEW.PROCEDURE_ID = GEN_ID(GEN_CODEPROCEDURE_ID, 1);
END^
SET TERM ; ^

-- Highly specialised activities a referral can name
CREATE TABLE VSD_CODE (
  VSD_ID        INTEGER NOT NULL,
  VSD_OBS_CODE  VARCHAR(10),
  VSD_NAME      VARCHAR(300),
  CONSTRAINT PK_VSD_CODE PRIMARY KEY (VSD_ID)
);
CREATE GENERATOR GEN_VSD_CODE_ID;
SET TERM ^ ;
CREATE TRIGGER VSD_CODE_BI FOR VSD_CODE ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.VSD_ID IS NULL OR NEW.VSD_ID = 0) THEN
    NEW.VSD_ID = GEN_ID(GEN_VSD_CODE_ID, 1);
END^
SET TERM ; ^

-- Specialities that may prescribe a drug; shipped with the database, read only
CREATE TABLE MED_DOC_RELATION (
  MED_ID   INTEGER,
  DOCT_ID  INTEGER,
  CONSTRAINT FK_MED_DOC_RELATION_MED FOREIGN KEY (MED_ID) REFERENCES MEDLIST (MED_ID),
  CONSTRAINT FK_MED_DOC_RELATION_DOCT FOREIGN KEY (DOCT_ID) REFERENCES CODEDOCTORS (DOCT_ID)
);

-- Specialities that may refer to a laboratory test group; shipped with the database
CREATE TABLE MDD_DOC_RELATION (
  OBSERV_ID  INTEGER,
  DOCT_ID    INTEGER
);

-- Diagnoses that qualify for dispensary observation; shipped with the database
CREATE TABLE MKB_DISPANS_RELATION (
  MKB_ID   INTEGER,
  DOCT_ID  INTEGER
);

-- Practice databases seen on the local network
CREATE TABLE NETWORK_DB (
  NETWORK_ID     INTEGER NOT NULL,
  COMPUTER_NAME  VARCHAR(255),
  DB_PATH        VARCHAR(1000),
  DOCTOR_NAME    VARCHAR(200),
  CONSTRAINT PK_NETWORK_DB PRIMARY KEY (NETWORK_ID)
);
CREATE GENERATOR GEN_NETWORK_DB_ID;
SET TERM ^ ;
CREATE TRIGGER NETWORK_DB_BI FOR NETWORK_DB ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.NETWORK_ID IS NULL OR NEW.NETWORK_ID = 0) THEN
    NEW.NETWORK_ID = GEN_ID(GEN_NETWORK_DB_ID, 1);
END^
SET TERM ; ^

-- Program users; U_PASSWORD holds salt and hash together (older rows: plain text)
CREATE TABLE USERS (
  USER_ID      INTEGER NOT NULL,
  USER_NAME    VARCHAR(60),
  U_PASSWORD   VARCHAR(200),
  RIGHTS       SMALLINT,
  EGN          VARCHAR(10),
  FIRST_NAME   VARCHAR(60),
  SECOND_NAME  VARCHAR(60),
  FAMILI_NAME  VARCHAR(60),
  PHONE        VARCHAR(20),
  EMAIL        VARCHAR(80),
  CONSTRAINT PK_USERS PRIMARY KEY (USER_ID),
  CONSTRAINT UQ_USERS_EGN UNIQUE (EGN)
);
CREATE GENERATOR GEN_USERS_ID;
SET TERM ^ ;
CREATE TRIGGER USERS_BI FOR USERS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.USER_ID IS NULL OR NEW.USER_ID = 0) THEN
    NEW.USER_ID = GEN_ID(GEN_USERS_ID, 1);
END^
SET TERM ; ^

-- The doctor record of each user: identity, practice, fund contract, substitute
CREATE TABLE DOCTORS (
  PROFF_ID        INTEGER NOT NULL,
  USER_ID         INTEGER,
  PROFF_EGN       VARCHAR(10),
  EGN_ENCH        SMALLINT,
  FIRST_NAME      VARCHAR(60),
  SECOND_NAME     VARCHAR(60),
  FAMILI_NAME     VARCHAR(60),
  UNIC_DOC_ID     VARCHAR(10),
  REG_PROFF_NUM   VARCHAR(10),
  RZOC_CONTRACT   VARCHAR(20),
  CONTRACT_DATE   DATE,
  MOVING_LZ       SMALLINT,
  REPLACE_DOC     SMALLINT,
  CONTRACT_DOC    SMALLINT,
  ZAM_DOC_UIN     VARCHAR(10),
  ZAM_DOC_EGN     VARCHAR(10),
  SEC_DOCNAME     VARCHAR(100),
  SIMP_ID         INTEGER,
  PHONE           VARCHAR(20),
  EMAIL           VARCHAR(80),
  LOC_RZOK        VARCHAR(2),
  HELT_REG        VARCHAR(2),
  ADDRESS         VARCHAR(100),
  TOWN            VARCHAR(60),
  PRACTIC_NAME    VARCHAR(100),
  DOC_POSTE_CODE  VARCHAR(10),
  DOC_P_BOX       VARCHAR(10),
  CONSTRAINT PK_DOCTORS PRIMARY KEY (PROFF_ID),
  CONSTRAINT UQ_DOCTORS_EGN UNIQUE (PROFF_EGN),
  CONSTRAINT FK_DOCTORS_USER FOREIGN KEY (USER_ID) REFERENCES USERS (USER_ID),
  CONSTRAINT FK_DOCTORS_SPECIALITY FOREIGN KEY (SIMP_ID) REFERENCES CODEDOCTORS (DOCT_ID)
);
CREATE GENERATOR GEN_DOCTORS_ID;
SET TERM ^ ;
CREATE TRIGGER DOCTORS_BI FOR DOCTORS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PROFF_ID IS NULL OR NEW.PROFF_ID = 0) THEN
    NEW.PROFF_ID = GEN_ID(GEN_DOCTORS_ID, 1);
END^
SET TERM ; ^

-- The practice's data as printed on the fund's reports, one row per doctor
CREATE TABLE REPORTDATA (
  RPDAT_ID             INTEGER NOT NULL,
  DOCT_ID              INTEGER,
  MEDZAV_NAME          VARCHAR(60),
  MEDZAV_REGNUM        VARCHAR(10),
  UIN                  VARCHAR(10),
  OBLAST               VARCHAR(30),
  OBSHTINA             VARCHAR(30),
  TOWN                 VARCHAR(30),
  STREET               VARCHAR(40),
  STREET_NUM           INTEGER,
  HOUSE_COMPLEX        VARCHAR(30),
  BLOK                 VARCHAR(6),
  ENTRANCE             VARCHAR(6),
  ET                   INTEGER,
  APARTMENT            VARCHAR(4),
  BANK_NAME            VARCHAR(50),
  BANK_CODE            VARCHAR(10),
  ACCOUNT_NUM          VARCHAR(34),
  BULSTAT              VARCHAR(10),
  DAN_NUM              VARCHAR(12),
  MEDZAV_OWNER         VARCHAR(50),
  REP_EGN              VARCHAR(10),
  SPECIALITY           VARCHAR(30),
  VID_PRACT            INTEGER,
  GR_PRACTIC           INTEGER,
  MED_CENTER           INTEGER,
  DIAG_CONSULT_CENTER  INTEGER,
  CONSTRAINT PK_REPORTDATA PRIMARY KEY (RPDAT_ID)
);
CREATE GENERATOR GEN_REPORTDATA_ID;
SET TERM ^ ;
CREATE TRIGGER REPORTDATA_BI FOR REPORTDATA ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RPDAT_ID IS NULL OR NEW.RPDAT_ID = 0) THEN
    NEW.RPDAT_ID = GEN_ID(GEN_REPORTDATA_ID, 1);
END^
SET TERM ; ^

-- Contract periods with the fund; at most one of them is the active one
CREATE TABLE PERIODS (
  PERIOD_ID      INTEGER NOT NULL,
  BEG_DATA       DATE,
  END_DATA       DATE,
  PERIOD_STATUS  VARCHAR(20),
  CONSTRAINT PK_PERIODS PRIMARY KEY (PERIOD_ID)
);
CREATE GENERATOR GEN_PERIODS_ID;
SET TERM ^ ;
CREATE TRIGGER PERIODS_BI FOR PERIODS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PERIOD_ID IS NULL OR NEW.PERIOD_ID = 0) THEN
    NEW.PERIOD_ID = GEN_ID(GEN_PERIODS_ID, 1);
END^
SET TERM ; ^

-- The practice's patient register
CREATE TABLE PATIENT (
  PATIENT_ID             INTEGER NOT NULL,
  -- identity and contact
  EGN                    VARCHAR(10),
  EGN_ENCH               INTEGER,
  NO_EGN                 INTEGER,
  NAME                   VARCHAR(20),
  SECOND_NAME            VARCHAR(20),
  FAMILI_NAME            VARCHAR(20),
  SEX                    VARCHAR(1),
  BORN_DATE              DATE,
  TOWN                   VARCHAR(20),
  STREET                 VARCHAR(30),
  STREET_NUM             VARCHAR(7),
  HOUSE_COMPLEX          VARCHAR(20),
  BLOK                   VARCHAR(7),
  ENTRANCE               VARCHAR(2),
  FLOOR                  INTEGER,
  APARTMENT              INTEGER,
  OBSHTINA               VARCHAR(20),
  OBLAST                 VARCHAR(20),
  TOWN_CODE              VARCHAR(5),
  PAT_POSTE_CODE         VARCHAR(10),
  PAT_P_BOX              VARCHAR(10),
  PHONE                  VARCHAR(20),
  EMAIL                  VARCHAR(80),
  MARRIED_STATUS         INTEGER,
  NATIONALITY            INTEGER,
  AMB_CARTA              VARCHAR(10),
  COMMONDATA             VARCHAR(500),
  -- registration with the practice and insurance
  PAT_ACTIV              INTEGER,
  REG_DATE               DATE,
  END_REG_DATE           DATE,
  REGISTRATION_TYPE      VARCHAR(1),
  CHOISE_TYPE            INTEGER,
  LOC_RZOK               VARCHAR(2),
  HELT_REGION            VARCHAR(2),
  ZOSL                   INTEGER,
  OSCHECK_DATE           DATE,
  -- when the background status check last asked for this patient, answered or not: the next batch asks first
  -- for those asked longest ago, so patients the service never answers for cannot hold back the others
  OSCHECK_TRY            TIMESTAMP,
  FREE_OFCHARGE          INTEGER,
  DISPANS                INTEGER,
  BAD_CONDITION          INTEGER,
  RP_BOOK_NUM            VARCHAR(7),
  KNDATA                 DATE,
  KNMKB                  VARCHAR(70),
  HELT_BOOK              VARCHAR(10),
  HELT_BOOK_NUM          INTEGER,
  HELTH_BOOK_NUM         VARCHAR(20),
  DOC_OWNER              INTEGER,
  -- foreigners and insurance documents
  IDENT_NUM              VARCHAR(20),
  COUNTRY_NUM            VARCHAR(2),
  SOCIAL_NUMBER          VARCHAR(20),
  PERS_IDNUMBER          VARCHAR(20),
  EUROP_HEALTHCARD       VARCHAR(20),
  UDOST_DOCUMENT         VARCHAR(6),
  NOM_UDOST_DOC          VARCHAR(10),
  UDOST_DATEIZD          DATE,
  UDOST_VALIDFROM        DATE,
  UDOST_VALIDTO          DATE,
  OSIG_INST_CODE         VARCHAR(60),
  OSIG_INST_NAME         VARCHAR(200),
  -- parent or guardian who chose the doctor
  PARENT_EGN             VARCHAR(10),
  PARENT_EGN_ENCH        INTEGER,
  PARENT_NAME            VARCHAR(30),
  PARENT_SECOND_NAME     VARCHAR(30),
  PARENT_FAMILY_NAME     VARCHAR(30),
  PARENT_SEX             VARCHAR(1),
  PARENT_BORNDATE        DATE,
  PARENT_COUNTRY         VARCHAR(2),
  PARENT_SOC_INSURANCE   VARCHAR(20),
  PARENT_CODE_INSURANCE  VARCHAR(20),
  PARENT_NAME_INSURANCE  VARCHAR(200),
  -- registers
  WOMREG_DATE            DATE,
  WOM_UNREG_DATE         DATE,
  WOM_UNREG_REASON       VARCHAR(100),
  WOMREG_MKB             VARCHAR(8),
  WOMREG_GESTAC          VARCHAR(8),
  WOMREG_NAP_NUM         VARCHAR(8),
  WOMREG_NAP_DATE        DATE,
  CH_REG_DATE            DATE,
  CH_UNREG_DATE          DATE,
  CH_UNREG_REASON        VARCHAR(100),
  CHREG_MKB              VARCHAR(8),
  CHREG_NAP_NUM          VARCHAR(8),
  CHREG_NAP_DATE         DATE,
  PROFILAK_REG_DATE      DATE,
  PROFILAK_UNREG_DATE    DATE,
  PROFILAK_UNREG_REASON  VARCHAR(100),
  PROFILAK_REG_MKB       VARCHAR(8),
  -- immunisation calendar: given / temporary (_VP) / permanent (_TP) contraindication
  HEPAT_B_BORN           INTEGER,
  HEPAT_B_BORN_VP        INTEGER,
  HEPAT_B_BORN_TP        INTEGER,
  BCZ_BORN               INTEGER,
  BCZ_BORN_VP            INTEGER,
  BCZ_BORN_TP            INTEGER,
  HEPAT_B_FIRSTM         INTEGER,
  HEPAT_B_FIRSTM_VP      INTEGER,
  HEPAT_B_FIRSTM_TP      INTEGER,
  POLIOMEL_SECONDM       INTEGER,
  POLIOMEL_SECONDM_VP    INTEGER,
  POLIOMEL_SECONDM_TP    INTEGER,
  DTK_SECONDM            INTEGER,
  DTK_SECONDM_VP         INTEGER,
  DTK_SECONDM_TP         INTEGER,
  POLIOMEL_THIRDM        INTEGER,
  POLIOMEL_THIRDM_VP     INTEGER,
  POLIOMEL_THIRDM_TP     INTEGER,
  DTK_THIRDM             INTEGER,
  DTK_THIRDM_VP          INTEGER,
  DTK_THIRDM_TP          INTEGER,
  POLIOMEL_FORTHM        INTEGER,
  POLIOMEL_FORTHM_VP     INTEGER,
  POLIOMEL_FORTHM_TP     INTEGER,
  DTK_FORTHM             INTEGER,
  DTK_FORTHM_VP          INTEGER,
  DTK_FORTHM_TP          INTEGER,
  HEPAT_B_SIXTM          INTEGER,
  HEPAT_B_SIXTM_VP       INTEGER,
  HEPAT_B_SIXTM_TP       INTEGER,
  MANTU_7M_10M           INTEGER,
  MANTU_7M_10M_VP        INTEGER,
  MANTU_7M_10M_TP        INTEGER,
  TUBERK_7M_10M          INTEGER,
  TUBERK_7M_10M_VP       INTEGER,
  TUBERK_7M_10M_TP       INTEGER,
  MPR_THRTEENM           INTEGER,
  MPR_THRTEENM_VP        INTEGER,
  MPR_THRTEENM_TP        INTEGER,
  POLIOMEL_FORTHEENM     INTEGER,
  POLIOMEL_FORTHEENM_VP  INTEGER,
  POLIOMEL_FORTHEENM_TP  INTEGER,
  DTK_24M                INTEGER,
  DTK_24M_VP             INTEGER,
  DTK_24M_TP             INTEGER,
  POLIOMEL_22M_24M       INTEGER,
  POLIOMEL_22M_24M_VP    INTEGER,
  POLIOMEL_22M_24M_TP    INTEGER,
  POLIOMEL_7YEAR         INTEGER,
  POLIOMEL_7YEAR_VP      INTEGER,
  POLIOMEL_7YEAR_TP      INTEGER,
  DT_7YEAR               INTEGER,
  DT_7YEAR_VP            INTEGER,
  DT_7YEAR_TP            INTEGER,
  TUBERK_7YEAR           INTEGER,
  TUBERK_7YEAR_VP        INTEGER,
  TUBERK_7YEAR_TP        INTEGER,
  TUBERK_11YEAR          INTEGER,
  TUBERK_11YEAR_VP       INTEGER,
  TUBERK_11YEAR_TP       INTEGER,
  MP_12YEAR              INTEGER,
  MP_12YEAR_VP           INTEGER,
  MP_12YEAR_TP           INTEGER,
  TD_12YEAR              INTEGER,
  TD_12YEAR_VP           INTEGER,
  TD_12YEAR_TP           INTEGER,
  TD_17YEAR              INTEGER,
  TD_17YEAR_VP           INTEGER,
  TD_17YEAR_TP           INTEGER,
  TUBERK_17YEAR          INTEGER,
  TUBERK_17YEAR_VP       INTEGER,
  TUBERK_17YEAR_TP       INTEGER,
  TD_25YEAR              INTEGER,
  TD_25YEAR_VP           INTEGER,
  TD_25YEAR_TP           INTEGER,
  TD_35YEAR              INTEGER,
  TD_35YEAR_VP           INTEGER,
  TD_35YEAR_TP           INTEGER,
  T_45YEAR               INTEGER,
  T_45YEAR_VP            INTEGER,
  T_45YEAR_TP            INTEGER,
  T_55YEAR               INTEGER,
  T_55YEAR_VP            INTEGER,
  T_55YEAR_TP            INTEGER,
  T_65YEAR               INTEGER,
  T_65YEAR_VP            INTEGER,
  T_65YEAR_TP            INTEGER,
  T_75YEAR               INTEGER,
  T_75YEAR_VP            INTEGER,
  T_75YEAR_TP            INTEGER,
  T_85YEAR               INTEGER,
  T_85YEAR_VP            INTEGER,
  T_85YEAR_TP            INTEGER,
  T_95YEAR               INTEGER,
  T_95YEAR_VP            INTEGER,
  T_95YEAR_TP            INTEGER,
  T_105YEAR              INTEGER,
  T_105YEAR_VP           INTEGER,
  T_105YEAR_TP           INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK              VARCHAR(32),
  -- the first name as the examination window searches it: NORMAL_NAME(NAME), kept by PATIENT_NAME_NORM
  NAME_NORM              VARCHAR(20),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK        VARCHAR(32),
  -- 1 on a foreigner whose identifier an earlier patient held already when the database began to refuse a repeated
  -- identifier: the two stay as the practice keeps them, and this one stays outside UQ_PATIENT_IDENT_NUM until his
  -- identifier is changed
  IDENT_REPEAT           INTEGER,
  CONSTRAINT PK_PATIENT PRIMARY KEY (PATIENT_ID),
  CONSTRAINT UQ_PATIENT_EGN UNIQUE (EGN)
);
-- The examination window offers the patients whose names begin with what the doctor typed.
CREATE INDEX IX_PATIENT_NAME ON PATIENT (NAME);
CREATE INDEX IX_PATIENT_SECOND_NAME ON PATIENT (SECOND_NAME);
CREATE INDEX IX_PATIENT_FAMILI_NAME ON PATIENT (FAMILI_NAME);
-- The patient list reads the page before the rows it shows along this one, as it reads the page after them along
-- the unique index of the personal numbers.
CREATE DESCENDING INDEX IX_PATIENT_EGN_DESC ON PATIENT (EGN);
-- The patient card finds a foreigner by his identifier when it is typed and when the card is saved.
CREATE INDEX IX_PATIENT_IDENT_NUM ON PATIENT (IDENT_NUM);
-- One patient for one foreigner's identifier, whichever program writes it; a blank identifier is none. A patient
-- marked IDENT_REPEAT (see the column) stays outside.
CREATE UNIQUE INDEX UQ_PATIENT_IDENT_NUM ON PATIENT COMPUTED BY (IIF(IDENT_REPEAT = 1, NULL, NULLIF(TRIM(IDENT_NUM), '')));
-- The repairs at every log-in read only the rows they mend: a sex typed with the Latin M, and a patient without
-- a registration date, a sex or a birth date. Each repair's statement repeats its index's expression word for
-- word, which is how the database finds the rows through the index.
CREATE INDEX IX_PATIENT_LATIN_SEX ON PATIENT COMPUTED BY (IIF(SEX = 'M', 1, NULL));
CREATE INDEX IX_PATIENT_INCOMPLETE ON PATIENT COMPUTED BY (IIF(REG_DATE IS NULL OR SEX IS NULL OR BORN_DATE IS NULL, 1, NULL));
-- The patients on the register (PAT_ACTIV 1) and the rare marks of a list placement that an older version left when
-- it was killed (3), by that value; the unregistered history and the nulls share the null key. The placement of
-- the fund's list finds whom it unregisters, and the log-in the marks, without reading every patient, and no other
-- statement on PAT_ACTIV changes its plan, since only a statement that repeats the expression uses it.
CREATE INDEX IX_PATIENT_REGISTERED ON PATIENT COMPUTED BY (NULLIF(PAT_ACTIV, 0));
CREATE GENERATOR GEN_PATIENT_ID;
SET TERM ^ ;
CREATE TRIGGER PATIENT_BI FOR PATIENT ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PATIENT_ID IS NULL OR NEW.PATIENT_ID = 0) THEN
    NEW.PATIENT_ID = GEN_ID(GEN_PATIENT_ID, 1);
END^
SET TERM ; ^
-- The substitute numbers of foreigners without a personal number ("чужденци"): a generator of their own, apart from
-- the patients' keys.
CREATE GENERATOR GEN_FOREIGNER_NUM;
SET TERM ^ ;
-- A name as it is searched: upper case, without blanks before, after or doubled inside, and with the Latin letters
-- that look like Cyrillic ones (in the names of older programs and of the fund's lists) made Cyrillic. The stored
-- names (NAME_NORM) and the text the doctor types go through this one function, so they always compare alike.
-- The replacements below are the one table of look-alikes: each Latin capital that looks like a letter of the
-- Bulgarian alphabet, and that letter (the small Latin ones are made capitals first).
CREATE FUNCTION NORMAL_NAME (S VARCHAR(80)) RETURNS VARCHAR(80) DETERMINISTIC AS
DECLARE R VARCHAR(80);
BEGIN
  R = TRIM(UPPER(S));
  WHILE (POSITION('  ' IN R) > 0) DO
    R = REPLACE(R, '  ', ' ');
  -- Most names hold no Latin letter at all: the replacements cost the most.
  IF (R SIMILAR TO '%[A-Z]%') THEN
    R = REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(R,
        'A', 'А'), 'B', 'В'), 'C', 'С'), 'E', 'Е'), 'H', 'Н'), 'K', 'К'), 'M', 'М'), 'O', 'О'), 'P', 'Р'),
        'T', 'Т'), 'X', 'Х'), 'Y', 'У');
  RETURN R;
END^
-- Whichever program writes the row; an update that leaves the name alone costs nothing here.
CREATE TRIGGER PATIENT_NAME_NORM FOR PATIENT ACTIVE BEFORE INSERT OR UPDATE POSITION 1 AS
BEGIN
  IF (INSERTING OR NEW.NAME IS DISTINCT FROM OLD.NAME) THEN
    NEW.NAME_NORM = NORMAL_NAME(NEW.NAME);
END^
-- Every write of a row, by whatever program, leaves a mark of its own: a statement that writes a mark of its own
-- keeps it, any other gets a new one. The row's first mark stays as its insert left it.
CREATE TRIGGER PATIENT_SAVE_MARK FOR PATIENT ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
-- A repeated identifier the database kept from before it refused one is one no more once it is changed.
CREATE TRIGGER PATIENT_IDENT_REPEAT FOR PATIENT ACTIVE BEFORE INSERT OR UPDATE POSITION 6 AS
BEGIN
  IF (INSERTING) THEN
    NEW.IDENT_REPEAT = NULL;
  ELSE IF (NEW.IDENT_NUM IS DISTINCT FROM OLD.IDENT_NUM) THEN
    NEW.IDENT_REPEAT = NULL;
END^
SET TERM ; ^
-- The examination window offers the patients whose name, so written, begins with what the doctor typed.
CREATE INDEX IX_PATIENT_NAME_NORM ON PATIENT (NAME_NORM);
-- The exports that choose patients by birth date, and the service's status pass, which asks first about those it
-- asked longest ago.
CREATE INDEX IX_PATIENT_BORN_DATE ON PATIENT (BORN_DATE);
CREATE INDEX IX_PATIENT_OSCHECK_TRY ON PATIENT (OSCHECK_TRY);
-- The registered patients' birth dates (null for everyone else): the lists of the registered children and the
-- exports of the registered born in a period read those rows only, however many were born then in the practice's
-- history. Its statements repeat the expression word for word.
CREATE INDEX IX_PATIENT_REGISTERED_BORN ON PATIENT COMPUTED BY (IIF(PAT_ACTIV = 1, BORN_DATE, NULL));
-- The patients marked as on the dispensary register (DISPANS not 0; a null counts as marked), whom a replacing
-- import of the fund's dispensary list unmarks. Its statement repeats the expression word for word.
CREATE INDEX IX_PATIENT_DISPANS_SET ON PATIENT COMPUTED BY (IIF(DISPANS = 0, NULL, 1));
-- The registered patients' registration dates (null for everyone else): the new-patients report reads the month's
-- newcomers only. The women and children on the maternal and child registers who have not left them, by the date they
-- were taken on: the specialist's statement counts them without reading the rest of the practice. Their statements
-- repeat the expressions word for word.
CREATE INDEX IX_PATIENT_REGISTERED_SINCE ON PATIENT COMPUTED BY (IIF(PAT_ACTIV = 1, REG_DATE, NULL));
CREATE INDEX IX_PATIENT_MATERNAL_OPEN ON PATIENT COMPUTED BY (IIF(WOM_UNREG_DATE IS NULL, WOMREG_DATE, NULL));
CREATE INDEX IX_PATIENT_CHILD_OPEN ON PATIENT COMPUTED BY (IIF(CH_UNREG_DATE IS NULL, CH_REG_DATE, NULL));

-- A patient's measurements and laboratory values on one date
CREATE TABLE PATHVALUES (
  PATHVALUES_ID      INTEGER NOT NULL,
  PATIENT_ID         INTEGER,
  OBSERV_DATA        DATE,
  HEIGHT             FLOAT,
  WEIGHT             FLOAT,
  HEAD_SIZE          FLOAT,
  CHEST_SIZE         FLOAT,
  TALIA_SIZE         FLOAT,
  HOLESTEROL_COMMON  FLOAT,
  HDL                FLOAT,
  LDL                FLOAT,
  BLOOD_SHUGAR       FLOAT,
  TRIGLICERIDI       FLOAT,
  UREA               FLOAT,
  CREATENIN          FLOAT,
  PIC_ACID           FLOAT,
  COMMON_BELTAK      FLOAT,
  ALBUMIN            FLOAT,
  BILIURBIN          FLOAT,
  ASAT               FLOAT,
  ALAT               FLOAT,
  GGTR               FLOAT,
  AMILAZA            FLOAT,
  ALK_FOSFATAZA      FLOAT,
  LDH                FLOAT,
  KREATENINKENAZA    FLOAT,
  AST                FLOAT,
  RW                 FLOAT,
  PKK                FLOAT,
  HCT                FLOAT,
  ERYT               FLOAT,
  SUE                FLOAT,
  LEUKOCITI          FLOAT,
  TROMBOCITI         FLOAT,
  DKK                FLOAT,
  SG                 FLOAT,
  EO                 FLOAT,
  MO                 FLOAT,
  LY                 FLOAT,
  BA                 FLOAT,
  RETIKULOCITI       FLOAT,
  TIME_KARVENE       FLOAT,
  TIME_SASIRV        FLOAT,
  PROTROMBIN         FLOAT,
  FIBRINOGEN         FLOAT,
  RR_DOWN            FLOAT,
  RR_UP              FLOAT,
  BILIURBIN_DIREKT   FLOAT,
  CONSTRAINT PK_PATHVALUES PRIMARY KEY (PATHVALUES_ID),
  CONSTRAINT FK_PATHVALUES_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)
);
-- One row per patient and examination date: two workstations saving the same date meet on this key instead of
-- making a second row.
CREATE UNIQUE INDEX UQ_PATHVALUES_PATIENT_DATE ON PATHVALUES (PATIENT_ID, OBSERV_DATA);
CREATE GENERATOR GEN_PATHVALUES;
SET TERM ^ ;
CREATE TRIGGER PATHVALUESTRIG FOR PATHVALUES ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PATHVALUES_ID IS NULL OR NEW.PATHVALUES_ID = 0) THEN
    NEW.PATHVALUES_ID = GEN_ID(GEN_PATHVALUES, 1);
END^
SET TERM ; ^

-- Talons of clinical procedures; examinations point at them
CREATE TABLE CLINIC_PROCED (
  TALON_ID    INTEGER NOT NULL,
  TALON_DATE  DATE,
  PROCED_NUM  VARCHAR(4),
  PLANED      INTEGER,
  EMERGENCY   INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK   VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK VARCHAR(32),
  CONSTRAINT PK_CLINIC_PROCED PRIMARY KEY (TALON_ID)
);
CREATE GENERATOR GEN_CLINICPROC;
SET TERM ^ ;
CREATE TRIGGER CLINICPROCTRIG FOR CLINIC_PROCED ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.TALON_ID IS NULL OR NEW.TALON_ID = 0) THEN
    NEW.TALON_ID = GEN_ID(GEN_CLINICPROC, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER CLINIC_PROCED_SAVE_MARK FOR CLINIC_PROCED ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

-- Ready-made examination texts, one template per diagnosis. The texts are as
-- wide as the examination sheet's memo columns they are copied into.
CREATE TABLE TIPIC_DIAG (
  TIP_ID       INTEGER NOT NULL,
  MKB_ID       INTEGER,
  ANAMNEZA     VARCHAR(348),
  REAL_CONDIT  VARCHAR(348),
  TERAPY       VARCHAR(348),
  IZSLEDV      VARCHAR(348),
  CONSTRAINT PK_TIPIC_DIAG PRIMARY KEY (TIP_ID),
  CONSTRAINT FK_TIPIC_DIAG_MKB FOREIGN KEY (MKB_ID) REFERENCES MKB_CODE (MKB_ID)
);
-- One template per diagnosis: two workstations storing one diagnosis never make two.
CREATE UNIQUE INDEX UQ_TIPIC_DIAG_MKB ON TIPIC_DIAG (MKB_ID);
CREATE GENERATOR GEN_TIPIC_DIAG_ID;
SET TERM ^ ;
CREATE TRIGGER TIPIC_DIAG_BI FOR TIPIC_DIAG ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.TIP_ID IS NULL OR NEW.TIP_ID = 0) THEN
    NEW.TIP_ID = GEN_ID(GEN_TIPIC_DIAG_ID, 1);
END^
SET TERM ; ^

-- Cut-off coupons of medical-commission talons kept by the doctor
CREATE TABLE CUT_TALON_LKK (
  TALON_ID    INTEGER NOT NULL,
  TALON_NUM   VARCHAR(20),
  TALON_DATE  DATE,
  CONSTRAINT PK_CUT_TALON_LKK PRIMARY KEY (TALON_ID)
);
CREATE GENERATOR GEN_CUT_TALON_LKK_ID;
SET TERM ^ ;
CREATE TRIGGER CUT_TALON_LKK_BI FOR CUT_TALON_LKK ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.TALON_ID IS NULL OR NEW.TALON_ID = 0) THEN
    NEW.TALON_ID = GEN_ID(GEN_CUT_TALON_LKK_ID, 1);
END^
SET TERM ; ^

-- Sick-leave sheets. The sick-leave dialog reads the new key back as the
-- current value of GEN_BOLNICHEN, so the generator keeps that name.
CREATE TABLE BOLNICH_LIST (
  BOLNICHEN_ID     INTEGER NOT NULL,
  B_LIST_N         INTEGER,
  BOLNICH_DATA     DATE,
  WORK_PLACE       VARCHAR(100),
  TOWN_WORK        VARCHAR(60),
  STREET_WORK      VARCHAR(60),
  N_WORK           VARCHAR(10),
  HK_WORK          VARCHAR(60),
  SPECIALIST       VARCHAR(100),
  SPEC_POS         VARCHAR(100),
  REASON           VARCHAR(200),
  REASON_CODE      VARCHAR(2),
  REJIME           VARCHAR(100),
  REJ_BOLNICH      INTEGER,
  REJ_HOME         INTEGER,
  REJ_RESORT       INTEGER,
  REJ_FREE         INTEGER,
  TERMIN_PREGNANT  DATE,
  BORN             DATE,
  SEC_VISIT        VARCHAR(10),
  NOTES            VARCHAR(100),
  GLEDAN_EGN       VARCHAR(10),
  RELATIONSHIP     VARCHAR(30),
  EGN_ENCH_GLED    INTEGER,
  -- What the sheet that linked it said of it, kept here once no sheet links it (the sheet removed), so that the
  -- issued sick leave is still found: the patient, its number and its days.
  PATIENT_ID       INTEGER,
  HOSPLIST_NUM     INTEGER,
  BOLLNICH_OT      DATE,
  BOLLNICH_DO      DATE,
  CONSTRAINT PK_BOLNICH_LIST PRIMARY KEY (BOLNICHEN_ID),
  CONSTRAINT FK_BOLNICH_LIST_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)
);
CREATE GENERATOR GEN_BOLNICHEN;
SET TERM ^ ;
CREATE TRIGGER BOLNICH_LIST_BI FOR BOLNICH_LIST ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.BOLNICHEN_ID IS NULL OR NEW.BOLNICHEN_ID = 0) THEN
    NEW.BOLNICHEN_ID = GEN_ID(GEN_BOLNICHEN, 1);
END^
SET TERM ; ^

-- General practitioners who refer patients to a specialist's practice; one is
-- known by the pair of UIN and practice registration number.
CREATE TABLE OPL (
  PROFF_ID        INTEGER NOT NULL,
  UNIC_PROFF_NUM  VARCHAR(10),
  REG_PROFF_NUM   VARCHAR(10),
  FIRST_NAME      VARCHAR(20),
  FAMILI_NAME     VARCHAR(20),
  PROFF_EGN       VARCHAR(10),
  CODE_SIMP       VARCHAR(2),
  CONSTRAINT PK_OPL PRIMARY KEY (PROFF_ID)
);
CREATE GENERATOR GEN_OPL_ID;
SET TERM ^ ;
CREATE TRIGGER OPL_BI FOR OPL ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PROFF_ID IS NULL OR NEW.PROFF_ID = 0) THEN
    NEW.PROFF_ID = GEN_ID(GEN_OPL_ID, 1);
END^
SET TERM ; ^

-- Kinds of disease and purposes of referrals; shipped data. ACTIVE_CODE groups
-- the rows: 1 lab-test referral purposes, 2, 3 and 4 the kinds of the
-- referral blanks "3", "3A" and "6". A code may repeat across groups.
CREATE TABLE VISIT_TYPE (
  VISIT_CODE   VARCHAR(2),
  VISIT_NAME   VARCHAR(100),
  ACTIVE_CODE  INTEGER
);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('1', 'Остро заболяване', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('2', 'Хронично заболяване', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('3', 'Първонач. диспансеризация', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('4', 'Диспансерно наблюдение', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('5', 'Избор на друг специалист', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('7', 'Профилактика над 18г.', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('9', 'Майчино здравеопазване', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('10', 'Детско здравеопазване', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('11', 'Избор на друг специалист АГ', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('12', 'Избор на друг специалист Детско здравеоп.', 1);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('1', 'Остро заболяване', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('2', 'Хронично заболяване', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('3', 'Първонач. диспансеризация', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('4', 'Диспансерно наблюдение', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('5', 'Избор на друг специалист', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('7', 'Профилактика над 18г.', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('9', 'Майчино здравеопазване', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('10', 'Детско здравеопазване', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('11', 'Избор на друг специалист АГ', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('12', 'Избор на друг специалист Детско здравеоп.', 2);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('1', 'Остро заболяване', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('2', 'Хронично заболяване', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('3', 'Първонач. диспансеризация', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('4', 'Диспансерно наблюдение', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('5', 'Избор на друг специалист', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('7', 'Профилактика над 18г.', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('9', 'Майчино здравеопазване', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('10', 'Детско здравеопазване', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('11', 'Избор на друг специалист АГ', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('12', 'Избор на друг специалист Детско здравеоп.', 3);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('61', 'подготовка за ЛКК', 4);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('62', 'ЛКК', 4);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('63', 'по искане на ЛКК', 4);
INSERT INTO VISIT_TYPE (VISIT_CODE, VISIT_NAME, ACTIVE_CODE) VALUES ('64', 'подготовка за ТЕЛК/НЕЛК', 4);

-- One prescribed drug line; it belongs to the prescription whose MED1_ID,
-- MED2_ID or MED3_ID holds its key. GENZAM 1: generic substitution allowed.
CREATE TABLE RPMED (
  RPMED_ID   INTEGER NOT NULL,
  MED_ID     INTEGER,
  MKB_ID     INTEGER,
  PACK_NUM   INTEGER,
  SIGNATURE  VARCHAR(200),
  DAYS       INTEGER,
  GENZAM     INTEGER,
  CONSTRAINT PK_RPMED PRIMARY KEY (RPMED_ID)
);
CREATE GENERATOR GEN_RPMED_ID;
SET TERM ^ ;
CREATE TRIGGER RPMED_BI FOR RPMED ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RPMED_ID IS NULL OR NEW.RPMED_ID = 0) THEN
    NEW.RPMED_ID = GEN_ID(GEN_RPMED_ID, 1);
END^
SET TERM ; ^

-- One prescription blank with up to three drug lines; MONTH_RECEPT 1 is a
-- three-month prescription, anything else a one-month one. It belongs to the
-- examination whose prescription slot holds its key.
CREATE TABLE RPFORM (
  RPFORM_ID     INTEGER NOT NULL,
  FILL_DATE     DATE,
  MONTH_RECEPT  INTEGER,
  MED1_ID       INTEGER,
  MED2_ID       INTEGER,
  MED3_ID       INTEGER,
  PROTOK_NUM    INTEGER,
  PROTOK_DATE   DATE,
  PROTOK_DUR    INTEGER,
  -- The patient and the number (and series) of the prescription: written when it is issued, and again from its
  -- sheet when no sheet names it any more, so that an issued prescription is found without a sheet.
  PATIENT_ID    INTEGER,
  REP_SER       VARCHAR(1),
  REP_NUM       INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK     VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK VARCHAR(32),
  CONSTRAINT PK_RPFORM PRIMARY KEY (RPFORM_ID),
  CONSTRAINT FK_RPFORM_PATIENT FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID)
);
-- The prescriptions without a drug line, which every log-in clears away, found without reading every
-- prescription; the log-in's statement repeats the expression word for word.
CREATE INDEX IX_RPFORM_NO_DRUG ON RPFORM COMPUTED BY (IIF(MED1_ID IS NULL AND MED2_ID IS NULL AND MED3_ID IS NULL, 1, NULL));
CREATE GENERATOR GEN_RPFORM_ID;
SET TERM ^ ;
CREATE TRIGGER RPFORM_BI FOR RPFORM ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RPFORM_ID IS NULL OR NEW.RPFORM_ID = 0) THEN
    NEW.RPFORM_ID = GEN_ID(GEN_RPFORM_ID, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER RPFORM_SAVE_MARK FOR RPFORM ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

-- Drug protocols. DIAG_ID is 0 on a protocol saved without a diagnosis, so it
-- is no foreign key.
CREATE TABLE MED_PROT (
  PROT_ID      INTEGER NOT NULL,
  PROT_NUM     INTEGER,
  PROT_DATE    DATE,
  FOR_PERIOD   INTEGER,
  DIAG_ID      INTEGER,
  MED1_ID      INTEGER,
  MED2_ID      INTEGER,
  MED3_ID      INTEGER,
  DAY_DOZE1    VARCHAR(50),
  DAY_DOZE2    VARCHAR(50),
  DAY_DOZE3    VARCHAR(50),
  MONTH_DOZE1  VARCHAR(50),
  MONTH_DOZE2  VARCHAR(50),
  MONTH_DOZE3  VARCHAR(50),
  MED_PERIOD1  VARCHAR(50),
  MED_PERIOD2  VARCHAR(50),
  MED_PERIOD3  VARCHAR(50),
  TOTAL_MED_1  VARCHAR(50),
  TOTAL_MED_2  VARCHAR(50),
  TOTAL_MED_3  VARCHAR(50),
  ALL_QUALITY  VARCHAR(50),
  CONSTRAINT PK_MED_PROT PRIMARY KEY (PROT_ID)
);
CREATE GENERATOR GEN_MED_PROT_ID;
SET TERM ^ ;
CREATE TRIGGER MED_PROT_BI FOR MED_PROT ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PROT_ID IS NULL OR NEW.PROT_ID = 0) THEN
    NEW.PROT_ID = GEN_ID(GEN_MED_PROT_ID, 1);
END^
SET TERM ; ^

-- Green prescriptions (controlled substances), at most one per examination
CREATE TABLE GREENRECEPT (
  GRREP_ID    INTEGER NOT NULL,
  MEDECINE1   VARCHAR(100),
  MEDECINE2   VARCHAR(100),
  MEDECINE3   VARCHAR(100),
  PACK1       VARCHAR(50),
  PACK2       VARCHAR(50),
  PACK3       VARCHAR(50),
  SIGNATURE1  VARCHAR(200),
  SIGNATURE2  VARCHAR(200),
  SIGNATURE3  VARCHAR(200),
  GENER_ZAM1  INTEGER,
  GENER_ZAM2  INTEGER,
  GENER_ZAM3  INTEGER,
  NUMDAYS1    INTEGER,
  NUMDAYS2    INTEGER,
  NUMDAYS3    INTEGER,
  MKB_ID      INTEGER,
  CONSTRAINT PK_GREENRECEPT PRIMARY KEY (GRREP_ID)
);
CREATE GENERATOR GEN_GREENRECEPT_ID;
SET TERM ^ ;
CREATE TRIGGER GREENRECEPT_BI FOR GREENRECEPT ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.GRREP_ID IS NULL OR NEW.GRREP_ID = 0) THEN
    NEW.GRREP_ID = GEN_ID(GEN_GREENRECEPT_ID, 1);
END^
SET TERM ; ^

-- Referrals for laboratory and diagnostic tests: six test rows, each a test
-- group and a test code within it. The examination's save writes the number,
-- patient, doctor and sheet after it has stored the sheet.
CREATE TABLE MEDNAPRAVL (
  NAP_ID         INTEGER NOT NULL,
  NAP_NUM        INTEGER,
  NAP_DATE       DATE,
  PATIENT_ID     INTEGER,
  DOC_ID         INTEGER,
  AMBLIST_ID     INTEGER,
  AMBLIST_NUM    INTEGER,
  MKB_ID         INTEGER,
  MKB_SEC_ID     INTEGER,
  DOC_TYPE       VARCHAR(4),
  OBSERV_ID1     INTEGER,
  OBSERV_ID2     INTEGER,
  OBSERV_ID3     INTEGER,
  OBSERV_ID4     INTEGER,
  OBSERV_ID5     INTEGER,
  OBSERV_ID6     INTEGER,
  OBS_SUB_CODE1  VARCHAR(10),
  OBS_SUB_CODE2  VARCHAR(10),
  OBS_SUB_CODE3  VARCHAR(10),
  OBS_SUB_CODE4  VARCHAR(10),
  OBS_SUB_CODE5  VARCHAR(10),
  OBS_SUB_CODE6  VARCHAR(10),
  PRICE          NUMERIC(15,2),
  OBSERV_NAME    VARCHAR(1000),
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK      VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK VARCHAR(32),
  CONSTRAINT PK_MEDNAPRAVL PRIMARY KEY (NAP_ID)
);
-- A patient's lab-test referrals (the patient summary) without reading every referral of the practice.
CREATE INDEX IX_MEDNAPRAVL_PATIENT ON MEDNAPRAVL (PATIENT_ID);
CREATE GENERATOR GEN_MEDNAPRAVL_ID;
SET TERM ^ ;
CREATE TRIGGER MEDNAPRAVL_BI FOR MEDNAPRAVL ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.NAP_ID IS NULL OR NEW.NAP_ID = 0) THEN
    NEW.NAP_ID = GEN_ID(GEN_MEDNAPRAVL_ID, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER MEDNAPRAVL_SAVE_MARK FOR MEDNAPRAVL ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

-- Typical sets of laboratory tests: up to six rows of a test group and a test
-- code within it, applied to a lab-test referral at once.
CREATE TABLE TIPIZ_OBSEV (
  TPOB_ID        INTEGER NOT NULL,
  GROUP_NAME     VARCHAR(100),
  OBSERV_ID1     INTEGER,
  OBSERV_ID2     INTEGER,
  OBSERV_ID3     INTEGER,
  OBSERV_ID4     INTEGER,
  OBSERV_ID5     INTEGER,
  OBSERV_ID6     INTEGER,
  OBS_SUB_CODE1  VARCHAR(10),
  OBS_SUB_CODE2  VARCHAR(10),
  OBS_SUB_CODE3  VARCHAR(10),
  OBS_SUB_CODE4  VARCHAR(10),
  OBS_SUB_CODE5  VARCHAR(10),
  OBS_SUB_CODE6  VARCHAR(10),
  CONSTRAINT PK_TIPIZ_OBSEV PRIMARY KEY (TPOB_ID)
);
CREATE GENERATOR GEN_TIPIZ_OBSEV_ID;
SET TERM ^ ;
CREATE TRIGGER TIPIZ_OBSEV_BI FOR TIPIZ_OBSEV ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.TPOB_ID IS NULL OR NEW.TPOB_ID = 0) THEN
    NEW.TPOB_ID = GEN_ID(GEN_TIPIZ_OBSEV_ID, 1);
END^
SET TERM ; ^

-- Referrals to a specialist. The row has no patient, doctor or number: the
-- examination that links it holds them. CONSULT_NO_DISP is the referral type.
CREATE TABLE NAP_TO_SIMP (
  SIMP_NAP_ID       INTEGER NOT NULL,
  NAP_DATE          DATE,
  MKB_ID            INTEGER,
  MKB_SEC_ID        INTEGER,
  MKB_DOP1_ID       INTEGER,
  MKB_DOP2_ID       INTEGER,
  MKB_SECDOP1_ID    INTEGER,
  MKB_SECDOP2_ID    INTEGER,
  DIAGNOSE          BLOB SUB_TYPE TEXT,
  SEND_FOR          BLOB SUB_TYPE TEXT,
  APPLAIED_DOCUM    BLOB SUB_TYPE TEXT,
  CONSULT_NO_DISP   INTEGER,
  VSD               INTEGER,
  DISPANSERIZATION  INTEGER,
  CONSULT_DISP      INTEGER,
  PREDHOSIT_MIN     INTEGER,
  WOMAN_HELT        INTEGER,
  CHILDE_HELT       INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK         VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK   VARCHAR(32),
  CONSTRAINT PK_NAP_TO_SIMP PRIMARY KEY (SIMP_NAP_ID)
);
CREATE GENERATOR GEN_NAP_TO_SIMP_ID;
SET TERM ^ ;
CREATE TRIGGER NAP_TO_SIMP_BI FOR NAP_TO_SIMP ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.SIMP_NAP_ID IS NULL OR NEW.SIMP_NAP_ID = 0) THEN
    NEW.SIMP_NAP_ID = GEN_ID(GEN_NAP_TO_SIMP_ID, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER NAP_TO_SIMP_SAVE_MARK FOR NAP_TO_SIMP ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

-- Referrals for highly specialised activities; OBS_VSDCODE is a VSD_CODE code,
-- BOLNICHNA 1 when the activity is done in hospital.
CREATE TABLE NAP_TO_VSD (
  VSD_NAP_ID       INTEGER NOT NULL,
  NAP_DATE         DATE,
  MKB_ID           INTEGER,
  MKB_SEC_ID       INTEGER,
  MKB_DOP1_ID      INTEGER,
  MKB_DOP2_ID      INTEGER,
  MKB_SECDOP1_ID   INTEGER,
  MKB_SECDOP2_ID   INTEGER,
  OBS_VSDCODE      VARCHAR(10),
  BOLNICHNA        INTEGER,
  DIAGNOSE         BLOB SUB_TYPE TEXT,
  SEND_FOR         BLOB SUB_TYPE TEXT,
  APPLAIED_DOCUM   BLOB SUB_TYPE TEXT,
  CONSULT_NO_DISP  INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK        VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK  VARCHAR(32),
  CONSTRAINT PK_NAP_TO_VSD PRIMARY KEY (VSD_NAP_ID)
);
CREATE GENERATOR GEN_NAP_TO_VSD_ID;
SET TERM ^ ;
CREATE TRIGGER NAP_TO_VSD_BI FOR NAP_TO_VSD ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.VSD_NAP_ID IS NULL OR NEW.VSD_NAP_ID = 0) THEN
    NEW.VSD_NAP_ID = GEN_ID(GEN_NAP_TO_VSD_ID, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER NAP_TO_VSD_SAVE_MARK FOR NAP_TO_VSD ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

-- Dispensary register: one entry per patient (PATH_ID) and disease; an entry
-- is open while ENDDATE is empty. Nothing here is unique on purpose: the
-- register's export reports duplicates.
CREATE TABLE DISP_PATIENTS (
  DISP_ID        INTEGER NOT NULL,
  PATH_ID        INTEGER,
  MKB_ID         INTEGER,
  MKB_ID2        INTEGER,
  DISP_FAIL_NUM  INTEGER,
  DISP_AMB_LIST  INTEGER,
  BEGDATE        DATE,
  ENDDATE        DATE,
  REASON         VARCHAR(60),
  CONSTRAINT PK_DISP_PATIENTS PRIMARY KEY (DISP_ID)
);
-- The save and the dispensary windows look a patient's entries up one patient at a time.
CREATE INDEX IX_DISP_PATIENTS_PATH ON DISP_PATIENTS (PATH_ID);
CREATE GENERATOR GEN_DISP_PATIENTS_ID;
SET TERM ^ ;
CREATE TRIGGER DISP_PATIENTS_BI FOR DISP_PATIENTS ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.DISP_ID IS NULL OR NEW.DISP_ID = 0) THEN
    NEW.DISP_ID = GEN_ID(GEN_DISP_PATIENTS_ID, 1);
END^
SET TERM ; ^

-- Risk-group register: one row per patient and disease group (ILLNES 1 diabetes,
-- 2 infarction and stroke, 3 colon, 4 prostate, 5 breast cancer); a removed
-- entry keeps its row with DATE_UNREG set.
CREATE TABLE RISKREG (
  RISK_ID       INTEGER NOT NULL,
  PATHIENT_ID   INTEGER,
  AMBLIST_NUM   INTEGER,
  DATE_REG      DATE,
  ILLNES        INTEGER,
  DATE_UNREG    DATE,
  UNREG_REASON  VARCHAR(60),
  CONSTRAINT PK_RISKREG PRIMARY KEY (RISK_ID),
  CONSTRAINT UQ_RISKREG UNIQUE (PATHIENT_ID, ILLNES)
);
CREATE GENERATOR GEN_RISKREG_ID;
SET TERM ^ ;
CREATE TRIGGER RISKREG_BI FOR RISKREG ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RISK_ID IS NULL OR NEW.RISK_ID = 0) THEN
    NEW.RISK_ID = GEN_ID(GEN_RISKREG_ID, 1);
END^
SET TERM ; ^

-- A woman's pregnancies, with their own maternal-register dates
CREATE TABLE PREGAN (
  PREG_ID             INTEGER NOT NULL,
  PATIENT_ID          INTEGER,
  DATE_REG_PREGAN     DATE,
  DATE_END_PREGAN     DATE,
  UZD_PREGAN          INTEGER,
  MGK                 INTEGER,
  RESULT              INTEGER,
  EARLY_BORN          INTEGER,
  ABORT               INTEGER,
  INCL_REGISTER_DATE  DATE,
  EXCL_REGISTER_DATE  DATE,
  EXCL_RIASON         VARCHAR(100),
  CONSTRAINT PK_PREGAN PRIMARY KEY (PREG_ID)
);
-- The statements ask for each patient whether she is pregnant: without it every pregnancy is read per patient.
CREATE INDEX IX_PREGAN_PATIENT ON PREGAN (PATIENT_ID);
CREATE GENERATOR GEN_PREGAN_ID;
SET TERM ^ ;
CREATE TRIGGER PREGAN_BI FOR PREGAN ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.PREG_ID IS NULL OR NEW.PREG_ID = 0) THEN
    NEW.PREG_ID = GEN_ID(GEN_PREGAN_ID, 1);
END^
SET TERM ; ^

-- Ambulatory sheets: one examination each, with the numbers of and links to
-- every document it issued. A link is null while its slot is empty. The
-- foreign keys at the end keep a patient, list entry or document that a sheet
-- names from going; the other links (prescription slots 7 to 9, the second
-- protocol, the fourth specialist and both activity referrals, the sick-leave
-- sheet, the green prescription, the questionnaire card in the documents
-- database) are only tested for being set. OWNER_ID and OBMED_NAP_1..6 are
-- declared links that nothing fills.
CREATE TABLE AMBULATLIST (
  AMBULLIST_ID            INTEGER NOT NULL,
  -- identity, owner, period
  PATIENT_ID              INTEGER,
  DOC_ID                  INTEGER,
  PERIOD_ID               INTEGER,
  CURRENT_ZAM_DOC         INTEGER,
  OWNER_ID                INTEGER,
  -- number, date, time, status
  AMBULATLIST_NUM         INTEGER,
  AMBL_FABR_NUM           INTEGER,
  OBSERV_DATA             DATE,
  OBSERV_TIME             TIME,
  PAY_OBSERV              INTEGER,
  PAT_SIGN                INTEGER,
  REJECT_LIST             INTEGER,
  CheckOsig               VARCHAR(40),
  -- kind and purpose of the visit; flags hold 1 or 0
  AMBULAT_OBS             INTEGER,
  DOMASH_OBS              INTEGER,
  AMB_OBS_SUB             VARCHAR(25),
  DOM_OBS_SUB             VARCHAR(25),
  INCIDENT_VISIT          INTEGER,
  KONSULT_OBS             INTEGER,
  PROFILAKT_OBS           INTEGER,
  DISP_OBS                INTEGER,
  VSD                     INTEGER,
  RECEPT_HOSPIT           INTEGER,
  WORK_EKSPERT            INTEGER,
  TELK_EKSPERT            INTEGER,
  RECEPT_VISIT            INTEGER,
  NOT_DISPANS_18          INTEGER,
  COMMPROG_NUM            VARCHAR(2),
  GESTAC_WEEK             INTEGER,
  RISKGROUP               INTEGER,
  NEOTL_OBS               INTEGER,
  SPESH_OBS               INTEGER,
  ADMIN_VIS_OBS           INTEGER,
  OBSERV                  INTEGER,
  OPERATION               INTEGER,
  MANIP                   INTEGER,
  IMMUNIZ                 INTEGER,
  REHABILIT               INTEGER,
  MED_TRANSP              INTEGER,
  NOVOOTKRITO             INTEGER,
  ECHO_GR                 INTEGER,
  HEART_ILLNES            VARCHAR(2),
  CANCER_ILLNES           VARCHAR(2),
  LUNG_ILLNES             VARCHAR(2),
  ENDOKR_ILLNES           VARCHAR(2),
  PSIH_ILLNES             VARCHAR(2),
  DISTANCE                INTEGER,
  MANTU_CODE              VARCHAR(4),
  -- diagnoses (MKB_CODE keys) and their texts
  LEAD_MKB                INTEGER,
  LEADING_DIAG            VARCHAR(264),
  SEC_LEAD_MKB            INTEGER,
  ATTEND_MKB_1            INTEGER,
  ATTEND_MKB_2            INTEGER,
  ATTEND_MKB_3            INTEGER,
  ATTEND_MKB_4            INTEGER,
  ATTEND_ILL_1            VARCHAR(44),
  ATTEND_ILL_2            VARCHAR(44),
  ATTEND_ILL_3            VARCHAR(44),
  ATTEND_ILL_4            VARCHAR(44),
  ATTEND_SECMKB_1         INTEGER,
  ATTEND_SECMKB_2         INTEGER,
  ATTEND_SECMKB_3         INTEGER,
  ATTEND_SECMKB_4         INTEGER,
  HOSPIT_MKB              INTEGER,
  CHREG_MKB               VARCHAR(8),
  CHREG_NAP_DATE          DATE,
  -- texts
  ANAMNEZA                VARCHAR(348),
  REAL_CONDIT             VARCHAR(348),
  OBSERV_DESCR            VARCHAR(348),
  TERAPY                  VARCHAR(348),
  NOTES                   VARCHAR(50),
  -- referral received by a specialist
  OPL_NUM                 VARCHAR(7),
  OPL_DOC_ID              INTEGER,
  OPLAMBLIST              INTEGER,
  NAPOPLDATA              DATE,
  DOC_TYPE                VARCHAR(4),
  VISIT_TYPE              VARCHAR(2),
  COD_SPEC                VARCHAR(3),
  ZAMESTVASH              INTEGER,
  NAET                    INTEGER,
  ZAM_UIN                 VARCHAR(10),
  AMBLIST_FIRSTVISIT_NUM  INTEGER,
  DATE_FIRST_VIS          DATE,
  SIMP_CODE_DEI           INTEGER,
  VSD_YN                  INTEGER,
  VSD_DEY                 VARCHAR(10),
  -- procedures performed by a specialist
  C_SIMP_1_ID             INTEGER,
  C_SIMP_2_ID             INTEGER,
  C_SIMP_3_ID             INTEGER,
  C_SIMP_4_ID             INTEGER,
  PROCED_SIMP_1           VARCHAR(47),
  PROCED_SIMP_2           VARCHAR(47),
  PROCED_SIMP_3           VARCHAR(47),
  PROCED_SIMP_4           VARCHAR(47),
  SPROC_NUM1              INTEGER,
  SPROC_NUM2              INTEGER,
  SPROC_NUM3              INTEGER,
  SPROC_NUM4              INTEGER,
  -- referrals issued: addressee's speciality, number, link
  CONSULT_SIMP            INTEGER,
  VSD_NAP                 INTEGER,
  OBSERV_YN               INTEGER,
  SIMP_NUM_1              VARCHAR(2),
  SIMP_NUM_2              VARCHAR(2),
  SIMP_NUM_3              VARCHAR(2),
  SIMP_NUM_4              VARCHAR(2),
  SIMP_NUM_5              VARCHAR(2),
  SIMP_NUM_6              VARCHAR(2),
  MED_NAP_1               INTEGER,
  MED_NAP_2               INTEGER,
  MED_NAP_3               INTEGER,
  MED_NAP_4               INTEGER,
  MED_NAP_5               INTEGER,
  MED_NAP_6               INTEGER,
  SIMP_NAP1_ID            INTEGER,
  SIMP_NAP2_ID            INTEGER,
  SIMP_NAP3_ID            INTEGER,
  SIMP_NAP4_ID            INTEGER,
  VSD_NAP1_ID             INTEGER,
  VSD_NAP2_ID             INTEGER,
  NAP_OBSERV_1            INTEGER,
  NAP_OBSERV_2            INTEGER,
  NAP_OBSERV_3            INTEGER,
  NAP_OBSERV_4            INTEGER,
  NAP_OBSERV_5            INTEGER,
  NAP_OBSERV_6            INTEGER,
  OBS_MED_NAP1_ID         INTEGER,
  OBS_MED_NAP2_ID         INTEGER,
  OBS_MED_NAP3_ID         INTEGER,
  OBS_MED_NAP4_ID         INTEGER,
  OBS_MED_NAP5_ID         INTEGER,
  OBS_MED_NAP6_ID         INTEGER,
  OBMED_NAP_1             INTEGER,
  OBMED_NAP_2             INTEGER,
  OBMED_NAP_3             INTEGER,
  OBMED_NAP_4             INTEGER,
  OBMED_NAP_5             INTEGER,
  OBMED_NAP_6             INTEGER,
  -- prescriptions and drug protocols
  REP_NUM_1               INTEGER,
  REP_NUM_2               INTEGER,
  REP_NUM_3               INTEGER,
  REP_NUM_4               INTEGER,
  REP_NUM_5               INTEGER,
  REP_NUM_6               INTEGER,
  REP_NUM_7               INTEGER,
  REP_NUM_8               INTEGER,
  REP_NUM_9               INTEGER,
  FIRSTRC_ID              INTEGER,
  SECONDRC_ID             INTEGER,
  THIRDRC_ID              INTEGER,
  FORTHRC_ID              INTEGER,
  FIFTHRC_ID              INTEGER,
  SIXTRC_ID               INTEGER,
  SEVENRC_ID              INTEGER,
  EITHRC_ID               INTEGER,
  NINERC_ID               INTEGER,
  REP_SER_1               VARCHAR(1),
  REP_SER_2               VARCHAR(1),
  REP_SER_3               VARCHAR(1),
  REP_SER_4               VARCHAR(1),
  REP_SER_5               VARCHAR(1),
  REP_SER_6               VARCHAR(1),
  RECEPTTYPE              VARCHAR(1),
  RCBOOK_NUM              VARCHAR(7),
  GREENREP_SER            VARCHAR(1),
  GREENREP_NUM            INTEGER,
  GREENRP_ID              INTEGER,
  MED_PROTOK              INTEGER,
  MED_PROTOK2             INTEGER,
  RECEPT                  INTEGER,
  -- sick leave, commissions, hospitalisation, immunisations, questionnaire
  ILL_LIST                INTEGER,
  FIRSTLIST               INTEGER,
  SECONDLIST              INTEGER,
  HOSPLIST_NUM            INTEGER,
  NUMHOSP_DAY             INTEGER,
  BOLLNICH_OT             DATE,
  BOLLNICH_DO             DATE,
  BOL_LIST_ID             INTEGER,
  FASTIZVEST              INTEGER,
  EPIKRIZ                 INTEGER,
  LKK                     INTEGER,
  LKK_OSTRO_ZAB           INTEGER,
  REQUESTLKK              INTEGER,
  PREPARELKK              INTEGER,
  TALONTELK               INTEGER,
  LKK_NUM                 INTEGER,
  LKK_TALON_NUM           INTEGER,
  LKK_SIMP_1              VARCHAR(2),
  LKK_SIMP_2              VARCHAR(2),
  LKK_SIMP_3              VARCHAR(2),
  LKK_SIMP_4              VARCHAR(2),
  LKK_SIMP_5              VARCHAR(2),
  LKK_MEMBERS             INTEGER,
  LKK_UIN1                VARCHAR(10),
  LKK_UIN2                VARCHAR(10),
  LKK_SECIALNOST1         VARCHAR(2),
  LKK_SECIALNOST2         VARCHAR(2),
  HOSPITALIZ              INTEGER,
  EMERG_HOSPIT            INTEGER,
  PLAN_HOSPIT             INTEGER,
  CLINIC_PATH             VARCHAR(20),
  CLINICPROCED_ID         INTEGER,
  IMMUNTYPE_ID            INTEGER,
  IMMUNTYPE_ID1           INTEGER,
  IMMUNTYPE_ID2           INTEGER,
  IMMUNTYPE_ID3           INTEGER,
  ANKETAID                INTEGER,
  -- the mark of the row's latest write (a save's own, or one the table's trigger gives any other write), by which
  -- a save whose answer was lost knows whether its own write is the row's latest
  SAVE_MARK               VARCHAR(32),
  -- the mark the row was first stored with, which no later write changes: the save that stored it, its
  -- answer lost, knows its new row by it whatever others wrote over the row since
  FIRST_SAVE_MARK         VARCHAR(32),
  CONSTRAINT PK_AMBULATLIST PRIMARY KEY (AMBULLIST_ID),
  CONSTRAINT FK_AMBL_PATIENT_ID FOREIGN KEY (PATIENT_ID) REFERENCES PATIENT (PATIENT_ID),
  CONSTRAINT FK_AMBL_DOC_ID FOREIGN KEY (DOC_ID) REFERENCES DOCTORS (PROFF_ID),
  CONSTRAINT FK_AMBL_PERIOD_ID FOREIGN KEY (PERIOD_ID) REFERENCES PERIODS (PERIOD_ID),
  CONSTRAINT FK_AMBL_OWNER_ID FOREIGN KEY (OWNER_ID) REFERENCES USERS (USER_ID),
  CONSTRAINT FK_AMBL_OPL_DOC_ID FOREIGN KEY (OPL_DOC_ID) REFERENCES OPL (PROFF_ID),
  CONSTRAINT FK_AMBL_LEAD_MKB FOREIGN KEY (LEAD_MKB) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_AMBL_ATTEND_MKB_1 FOREIGN KEY (ATTEND_MKB_1) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_AMBL_ATTEND_MKB_2 FOREIGN KEY (ATTEND_MKB_2) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_AMBL_ATTEND_MKB_3 FOREIGN KEY (ATTEND_MKB_3) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_AMBL_ATTEND_MKB_4 FOREIGN KEY (ATTEND_MKB_4) REFERENCES MKB_CODE (MKB_ID),
  CONSTRAINT FK_AMBL_IMMUNTYPE_ID FOREIGN KEY (IMMUNTYPE_ID) REFERENCES CODEIMMUNIZATIONS (IMMUNPROG_ID),
  CONSTRAINT FK_AMBL_IMMUNTYPE_ID1 FOREIGN KEY (IMMUNTYPE_ID1) REFERENCES CODEIMMUNIZATIONS (IMMUNPROG_ID),
  CONSTRAINT FK_AMBL_IMMUNTYPE_ID2 FOREIGN KEY (IMMUNTYPE_ID2) REFERENCES CODEIMMUNIZATIONS (IMMUNPROG_ID),
  CONSTRAINT FK_AMBL_FIRSTRC_ID FOREIGN KEY (FIRSTRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_SECONDRC_ID FOREIGN KEY (SECONDRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_THIRDRC_ID FOREIGN KEY (THIRDRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_FORTHRC_ID FOREIGN KEY (FORTHRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_FIFTHRC_ID FOREIGN KEY (FIFTHRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_SIXTRC_ID FOREIGN KEY (SIXTRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_SEVENRC_ID FOREIGN KEY (SEVENRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_EITHRC_ID FOREIGN KEY (EITHRC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_NINERC_ID FOREIGN KEY (NINERC_ID) REFERENCES RPFORM (RPFORM_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_1 FOREIGN KEY (OBMED_NAP_1) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_2 FOREIGN KEY (OBMED_NAP_2) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_3 FOREIGN KEY (OBMED_NAP_3) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_4 FOREIGN KEY (OBMED_NAP_4) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_5 FOREIGN KEY (OBMED_NAP_5) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBMED_NAP_6 FOREIGN KEY (OBMED_NAP_6) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP1_ID FOREIGN KEY (OBS_MED_NAP1_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP2_ID FOREIGN KEY (OBS_MED_NAP2_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP3_ID FOREIGN KEY (OBS_MED_NAP3_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP4_ID FOREIGN KEY (OBS_MED_NAP4_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP5_ID FOREIGN KEY (OBS_MED_NAP5_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_OBS_MED_NAP6_ID FOREIGN KEY (OBS_MED_NAP6_ID) REFERENCES MEDNAPRAVL (NAP_ID),
  CONSTRAINT FK_AMBL_SIMP_NAP1_ID FOREIGN KEY (SIMP_NAP1_ID) REFERENCES NAP_TO_SIMP (SIMP_NAP_ID),
  CONSTRAINT FK_AMBL_SIMP_NAP2_ID FOREIGN KEY (SIMP_NAP2_ID) REFERENCES NAP_TO_SIMP (SIMP_NAP_ID),
  CONSTRAINT FK_AMBL_SIMP_NAP3_ID FOREIGN KEY (SIMP_NAP3_ID) REFERENCES NAP_TO_SIMP (SIMP_NAP_ID),
  CONSTRAINT FK_AMBL_C_SIMP_1_ID FOREIGN KEY (C_SIMP_1_ID) REFERENCES CODEPROCEDURE (PROCEDURE_ID),
  CONSTRAINT FK_AMBL_C_SIMP_2_ID FOREIGN KEY (C_SIMP_2_ID) REFERENCES CODEPROCEDURE (PROCEDURE_ID),
  CONSTRAINT FK_AMBL_C_SIMP_3_ID FOREIGN KEY (C_SIMP_3_ID) REFERENCES CODEPROCEDURE (PROCEDURE_ID),
  CONSTRAINT FK_AMBL_MED_PROTOK FOREIGN KEY (MED_PROTOK) REFERENCES MED_PROT (PROT_ID),
  CONSTRAINT FK_AMBL_CLINICPROCED_ID FOREIGN KEY (CLINICPROCED_ID) REFERENCES CLINIC_PROCED (TALON_ID)
);
-- The save spaces a new sheet after the day's latest examination, and the save and the close look for another
-- sheet of the year with the same number: both would otherwise read every sheet ever written.
CREATE INDEX IX_AMBULATLIST_OBSERV_DATA ON AMBULATLIST (OBSERV_DATA);
CREATE INDEX IX_AMBULATLIST_NUM ON AMBULATLIST (AMBULATLIST_NUM);
-- The day's latest examination in one indexed read, however busy the day.
CREATE DESCENDING INDEX IX_AMBULATLIST_DAY_TIME ON AMBULATLIST (OBSERV_DATA, OBSERV_TIME);
-- The referral links without a foreign key of their own: the referral-standards monitor finds a referral's sheets
-- through every link column.
CREATE INDEX IX_AMBULATLIST_SIMP_NAP4 ON AMBULATLIST (SIMP_NAP4_ID);
CREATE INDEX IX_AMBULATLIST_VSD_NAP1 ON AMBULATLIST (VSD_NAP1_ID);
CREATE INDEX IX_AMBULATLIST_VSD_NAP2 ON AMBULATLIST (VSD_NAP2_ID);
-- The sick-leave link has no foreign key either: the journal finds the sick-leave sheets no sheet links.
CREATE INDEX IX_AMBULATLIST_BOL_LIST ON AMBULATLIST (BOL_LIST_ID);
CREATE GENERATOR GEN_AMBULATLIST_ID;
SET TERM ^ ;
CREATE TRIGGER AMBULATLIST_BI FOR AMBULATLIST ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.AMBULLIST_ID IS NULL OR NEW.AMBULLIST_ID = 0) THEN
    NEW.AMBULLIST_ID = GEN_ID(GEN_AMBULATLIST_ID, 1);
END^
-- Every write leaves its mark, as PATIENT_SAVE_MARK says.
CREATE TRIGGER AMBULATLIST_SAVE_MARK FOR AMBULATLIST ACTIVE BEFORE INSERT OR UPDATE POSITION 5 AS
BEGIN
  IF (INSERTING) THEN
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '') THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = NEW.SAVE_MARK;
  END
  ELSE
  BEGIN
    IF (COALESCE(NEW.SAVE_MARK, '') = '' OR NEW.SAVE_MARK = OLD.SAVE_MARK) THEN
      NEW.SAVE_MARK = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    NEW.FIRST_SAVE_MARK = OLD.FIRST_SAVE_MARK;
  END
END^
SET TERM ; ^

SET TERM ^ ;
-- The patient's last examination with this lead diagnosis before the given moment: the sheet whose anamnesis,
-- status, therapy and tests the examination window offers to copy. A patient's history does not end with a
-- contract period or with the doctor who wrote it, so DOCTOR and PERIOD do not narrow the choice. LIST_ID is
-- NULL when there is no such sheet.
CREATE PROCEDURE SECOND_AMB_LIST (
  PATIENT  INTEGER,
  DATE_OB  DATE,
  OB_TIME  TIME,
  DOCTOR   INTEGER,
  PERIOD   INTEGER,
  MKB      INTEGER)
RETURNS (
  LIST_ID      INTEGER,
  OB_ANAMNEZA  VARCHAR(348),
  OB_CONDIT    VARCHAR(348),
  OB_TERAPY    VARCHAR(348))
AS
BEGIN
  LIST_ID = NULL;
  SELECT FIRST 1 AMBULLIST_ID, ANAMNEZA, REAL_CONDIT, TERAPY FROM AMBULATLIST
    WHERE PATIENT_ID = :PATIENT AND LEAD_MKB = :MKB
      AND (OBSERV_DATA < :DATE_OB OR (OBSERV_DATA = :DATE_OB AND OBSERV_TIME < :OB_TIME))
    ORDER BY OBSERV_DATA DESC, OBSERV_TIME DESC, AMBULLIST_ID DESC
    INTO :LIST_ID, :OB_ANAMNEZA, :OB_CONDIT, :OB_TERAPY;
END^
SET TERM ; ^

SET TERM ^ ;
-- The primary visit that a specialist's secondary visit continues: the patient's latest sheet with this doctor
-- for the same lead diagnosis, before the given date and time, that is not itself a secondary visit and names a
-- referring doctor. NUM_AMB_FIRSTVIS is that sheet's own number (the window takes its date as the primary
-- visit's). The contract period does not narrow the choice: a treatment runs across periods. LIST_ID is NULL
-- when there is no such sheet. One row always: run it with EXECUTE PROCEDURE or select from it.
CREATE PROCEDURE LAST_AMB_LIST (
  PATIENT  INTEGER,
  DATE_OB  DATE,
  OB_TIME  TIME,
  DOCTOR   INTEGER,
  PERIOD   INTEGER,
  MKB      INTEGER)
RETURNS (
  LIST_ID           INTEGER,
  DIAG              VARCHAR(264),
  OB_ANAMNEZA       VARCHAR(348),
  OB_CONDIT         VARCHAR(348),
  OB_TERAPY         VARCHAR(348),
  NUM_OPL           VARCHAR(7),
  OPL_ID            INTEGER,
  NUM_AMB_FIRSTVIS  INTEGER,
  AMBL_FABR         INTEGER)
AS
BEGIN
  LIST_ID = NULL;
  SELECT FIRST 1 AMBULLIST_ID, LEADING_DIAG, ANAMNEZA, REAL_CONDIT, TERAPY, OPL_NUM, OPL_DOC_ID, AMBULATLIST_NUM,
         AMBL_FABR_NUM
    FROM AMBULATLIST
    WHERE PATIENT_ID = :PATIENT AND LEAD_MKB = :MKB AND (:DOCTOR IS NULL OR DOC_ID = :DOCTOR)
      AND OPL_DOC_ID IS NOT NULL
      AND AMB_OBS_SUB IS DISTINCT FROM 'вторичен'
      AND (OBSERV_DATA < :DATE_OB OR (OBSERV_DATA = :DATE_OB AND OBSERV_TIME < :OB_TIME))
    ORDER BY OBSERV_DATA DESC, OBSERV_TIME DESC, AMBULLIST_ID DESC
    INTO :LIST_ID, :DIAG, :OB_ANAMNEZA, :OB_CONDIT, :OB_TERAPY, :NUM_OPL, :OPL_ID, :NUM_AMB_FIRSTVIS, :AMBL_FABR;
  SUSPEND;
END^
SET TERM ; ^

SET TERM ^ ;
-- The second attempt when LAST_AMB_LIST finds no primary visit: the patient's latest sheet for the same lead
-- diagnosis before the given date and time, of any kind and any doctor. NUM_AMB_FIRSTVIS is the primary sheet
-- number that sheet names itself (the window takes its DATE_FIRST_VIS with it). Same inputs and outputs as
-- LAST_AMB_LIST; LIST_ID is NULL when there is no such sheet.
CREATE PROCEDURE LAST_AMB_LIST_REAL (
  PATIENT  INTEGER,
  DATE_OB  DATE,
  OB_TIME  TIME,
  DOCTOR   INTEGER,
  PERIOD   INTEGER,
  MKB      INTEGER)
RETURNS (
  LIST_ID           INTEGER,
  DIAG              VARCHAR(264),
  OB_ANAMNEZA       VARCHAR(348),
  OB_CONDIT         VARCHAR(348),
  OB_TERAPY         VARCHAR(348),
  NUM_OPL           VARCHAR(7),
  OPL_ID            INTEGER,
  NUM_AMB_FIRSTVIS  INTEGER,
  AMBL_FABR         INTEGER)
AS
BEGIN
  LIST_ID = NULL;
  SELECT FIRST 1 AMBULLIST_ID, LEADING_DIAG, ANAMNEZA, REAL_CONDIT, TERAPY, OPL_NUM, OPL_DOC_ID,
         AMBLIST_FIRSTVISIT_NUM, AMBL_FABR_NUM
    FROM AMBULATLIST
    WHERE PATIENT_ID = :PATIENT AND LEAD_MKB = :MKB
      AND (OBSERV_DATA < :DATE_OB OR (OBSERV_DATA = :DATE_OB AND OBSERV_TIME < :OB_TIME))
    ORDER BY OBSERV_DATA DESC, OBSERV_TIME DESC, AMBULLIST_ID DESC
    INTO :LIST_ID, :DIAG, :OB_ANAMNEZA, :OB_CONDIT, :OB_TERAPY, :NUM_OPL, :OPL_ID, :NUM_AMB_FIRSTVIS, :AMBL_FABR;
  SUSPEND;
END^
SET TERM ; ^

-- Patients announced for an examination, with the data of their referral (the columns mean what the sheet's
-- columns of the same names mean). The examination window's waiting list shows and deletes the rows; nothing
-- in the program adds them.
CREATE TABLE RESERVT (
  RESERV_ID   INTEGER NOT NULL,
  PATIENT_ID  INTEGER,
  RESDATE     DATE,
  OBSERVED    INTEGER,
  OPL_NUM     VARCHAR(7),
  OPLAMBLIST  INTEGER,
  COD_SPEC    VARCHAR(3),
  NAET        INTEGER,
  ZAMESTVASH  INTEGER,
  ZAM_UIN     VARCHAR(10),
  DOC_TYPE    VARCHAR(4),
  VISIT_TYPE  VARCHAR(2),
  NAPOPLDATA  DATE,
  OPL_DOC_ID  INTEGER,
  CONSTRAINT PK_RESERVT PRIMARY KEY (RESERV_ID)
);
CREATE GENERATOR GEN_RESERVT_ID;
SET TERM ^ ;
CREATE TRIGGER RESERVT_BI FOR RESERVT ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.RESERV_ID IS NULL OR NEW.RESERV_ID = 0) THEN
    NEW.RESERV_ID = GEN_ID(GEN_RESERVT_ID, 1);
END^
SET TERM ; ^

-- Numbers of the last issued document of each kind: one row, one column per
-- kind. NULL means no document of that kind has been issued yet.
CREATE TABLE COUNTERS (
  AMBLIST_NUM       INTEGER,
  MEDNAP1_NUM       INTEGER,
  MEDNAP2_NUM       INTEGER,
  MEDNAP3_NUM       INTEGER,
  HIGH_SPEC_NUM     INTEGER,
  NAPFORDIAG1_NUM   INTEGER,
  NAPFORDIAG2_NUM   INTEGER,
  NAPFORDIAG3_NUM   INTEGER,
  NAPFORDIAG4_NUM   INTEGER,
  NAPFORDIAG5_NUM   INTEGER,
  NAPFORDIAG6_NUM   INTEGER,
  LKK_TAL_NUM       INTEGER,
  BOLNICH_NUM       INTEGER,
  BOLNICH_ALJURNAL  INTEGER,
  RECEPT_COUNT      INTEGER,
  RECEPT_SER        INTEGER,
  RECEPT_BLOCK      INTEGER,
  MEDPROT_COUNTER   INTEGER,
  TELK_NUM          INTEGER
);
INSERT INTO COUNTERS (AMBLIST_NUM) VALUES (NULL);

-- Practice settings: one row. Switches hold 1 for on; an empty value has the
-- meaning the reader gives it (for example an empty spacing counts as 20 minutes).
CREATE TABLE COMMONDATA (
  -- printing and documents
  PRINT_PREV                   SMALLINT,
  BLANK_OR_LIST                SMALLINT,
  PRINT_N_COPY                 SMALLINT,
  DEF_RCPT                     SMALLINT,
  MDD_NAME_CODE                SMALLINT,
  MDD_ANS                      SMALLINT,
  SMALL_ALIST                  SMALLINT,
  SMALL_TREE                   SMALLINT,
  -- checks
  MED_CONTROL                  SMALLINT,
  DOC_MED_CONTROL              SMALLINT,
  RECEPT_CHECK                 SMALLINT,
  TIMEPOST                     SMALLINT,
  HELPQUERY                    SMALLINT,
  -- minimum minutes between two examinations of one kind
  OBSERV_TIME_DEL              INTEGER,
  SEC_TIME_DEL                 INTEGER,
  DISP_TIME_DEL                INTEGER,
  WOMAN_TIME_DEL               INTEGER,
  -- limits, defaults and paths
  MONTHLIMIT                   NUMERIC(15,2),
  MAX_PROD_PROTOK              INTEGER,
  DEFAULT_MKB_GROUP            VARCHAR(255),
  RISKGR_PATH                  VARCHAR(1000),
  DOCDB                        VARCHAR(1000),
  RESERVDOCID                  INTEGER,
  -- HTTP proxy; the password is stored protected, never in clear
  PROXY_SERVER                 VARCHAR(255),
  PROXY_PORT                   VARCHAR(10),
  PROXY_USER                   VARCHAR(100),
  PROXY_PASSWORD               VARCHAR(500),
  -- keyboard
  AUTOKEYBORD                  SMALLINT,
  BDLANGUAGE                   SMALLINT,
  -- start-up windows and the log-in counter
  StopShowWindow               SMALLINT,
  STOPSHOW_NASTR               INTEGER,
  OLD_USER                     INTEGER,
  -- versions of the code and price lists in force, as dd.mm.yyyy
  MDD_VER                      VARCHAR(20),
  VSD_VER                      VARCHAR(20),
  OPLPRICE_VER                 VARCHAR(20),
  SIMPPRICE_VER                VARCHAR(20),
  LEKARST_VER                  VARCHAR(20),
  MKB_VER                      VARCHAR(20),
  -- the fund's prices for a specialist's practice, in leva
  PRICE_CONSULT                NUMERIC(15,2),
  PRICE_CHILDREN               NUMERIC(15,2),
  PRICE_SURGERY                NUMERIC(15,2),
  PRICE_PROFILACT_WOM          NUMERIC(15,2),
  PRICE_DISPANS                NUMERIC(15,2),
  PRICE_SECOND_CONSULT         NUMERIC(15,2),
  PRICE_CHILDE_SECOND          NUMERIC(15,2),
  PRICE_SURG_SECOND            NUMERIC(15,2),
  PRICE_WOM_SECOND             NUMERIC(15,2),
  PRICE_SECOND_DISPANS         NUMERIC(15,2),
  PRICE_PROFILACT_CH           NUMERIC(15,2),
  PRICE_RISKGR                 NUMERIC(15,2),
  PRICE_LKK                    NUMERIC(15,2),
  PRICE_LKK_MEMBER             NUMERIC(15,2),
  PRICE_LKK_PREPARE            NUMERIC(15,2),
  PRICE_PROCED_1               NUMERIC(15,2),
  PRICE_PROCED_2               NUMERIC(15,2),
  PRICE_PROCED_3               NUMERIC(15,2),
  PRICE_END_OBSERV             NUMERIC(15,2),
  PRICE_WOM_FIRST              NUMERIC(15,2),
  -- the fund's prices for a general practitioner's practice
  OPL_CAPITAC_0_PRICE          NUMERIC(15,2),
  OPL_CAPITAC_18_PRICE         NUMERIC(15,2),
  OPL_CAPITAC_65_PRICE         NUMERIC(15,2),
  OPL_NIGHT_PRICE              NUMERIC(15,2),
  OPL_PROFILACT_0_PRICE        NUMERIC(15,2),
  OPL_PROFILACT_1_PRICE        NUMERIC(15,2),
  OPL_PROFILACT_2_PRICE        NUMERIC(15,2),
  OPL_PROFILACT_7_PRICE        NUMERIC(15,2),
  OPL_IMUNIZACII_PRICE         NUMERIC(15,2),
  OPL_MAICHINO_PRICE           NUMERIC(15,2),
  OPL_BROI_DISPANS_PRICE       NUMERIC(15,2),
  OPL_NODISPANS_PRICE          NUMERIC(15,2),
  OPL_OTHER_REGION_PRICE       NUMERIC(15,2),
  OPL_OLDIMUNIZ_PRICE          NUMERIC(15,2),
  OPL_COREC_0_PRICE            NUMERIC(15,2),
  OPL_COREC_18_PRICE           NUMERIC(15,2),
  OPL_COREC_65_PRICE           NUMERIC(15,2),
  OPL_COREC_DISPANS_ALL_PRICE  NUMERIC(15,2),
  -- regulative referral standards of a general practitioner and their period
  STANDBEGPERIOD               DATE,
  STANDENDPERIOD               DATE,
  STANDBL3_1_2                 INTEGER,
  STANDBL3_4                   INTEGER,
  STANDBL3_7                   INTEGER,
  STANDBL4_1_13                NUMERIC(15,2),
  STANDBL4_4                   NUMERIC(15,2),
  STANDBL4_7                   NUMERIC(15,2),
  STANDBL4_9                   NUMERIC(15,2),
  STANDBL4_10                  NUMERIC(15,2),
  STANDBL3A_4                  INTEGER,
  STANDBL3A_7                  INTEGER,
  STANDBL3A_DIFF47             INTEGER,
  -- pro-forma invoice data
  RECEIVER                     VARCHAR(100),
  ADDRES                       VARCHAR(100),
  MOL                          VARCHAR(100),
  NUM_VAT                      VARCHAR(20),
  EIK_EGN                      VARCHAR(20),
  DOST_N_VAT                   VARCHAR(30),
  PLACE_CONTRACT               VARCHAR(50),
  STOCK                        VARCHAR(400),
  STOCK_MIARKA                 VARCHAR(10),
  STOCK_QUANTITY               VARCHAR(5),
  CREATOR                      VARCHAR(50),
  -- shown and stored only
  PATIENT_RZOK                 VARCHAR(2),
  START_NUM_PEOPLE             INTEGER,
  START_DEI_DATE               DATE,
  NEW_CHANGES                  SMALLINT,
  VOICE_RECOG                  SMALLINT,
  OPL_PRINT_NAME               SMALLINT,
  MDD_VSD_CHECK                SMALLINT,
  DISPANS_CHECK                SMALLINT,
  OSIG_STAT                    SMALLINT,
  KEYCOMBIN                    VARCHAR(100)
);
-- A new practice: the first-run page, the welcome window and the first-steps
-- hints are all still to be shown.
INSERT INTO COMMONDATA (StopShowWindow, STOPSHOW_NASTR, OLD_USER) VALUES (0, 0, 0);

-- Folder that receives the rotating backups and archive copies: one row
CREATE TABLE SECPARAM (
  ARX_PATH  VARCHAR(1000)
);
INSERT INTO SECPARAM (ARX_PATH) VALUES (NULL);

-- Log-in state of each workstation; U_ID is the workstation's identifier
CREATE TABLE SECURITY (
  U_ID    INTEGER NOT NULL,
  ID_VAR  INTEGER,
  CONSTRAINT PK_SECURITY PRIMARY KEY (U_ID)
);
CREATE GENERATOR GEN_SECURITY_ID;
SET TERM ^ ;
CREATE TRIGGER SECURITY_BI FOR SECURITY ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.U_ID IS NULL OR NEW.U_ID = 0) THEN
    NEW.U_ID = GEN_ID(GEN_SECURITY_ID, 1);
END^
SET TERM ; ^
