-- Documents database of one doctor: the prophylaxis questionnaire cards and
-- the specialists' examination records that the background service fetches.
-- The database itself is created (default character set WIN1251) and
-- committed by the program's script runner.
--
-- Key convention: a new row is inserted with key 0 (or no key at all); the
-- table's BEFORE INSERT trigger then takes the key from the table's generator.

-- Questionnaire cards of prophylactic examinations; flags hold 1 or 0.
-- PATHIENTID is the patient's key in the main database. KARDNUM numbers a
-- patient's cards 1, 2, 3 ...: the unique key makes a workstation that
-- numbers a card at the same moment as another one fail and number it anew,
-- instead of both storing the same number.
CREATE TABLE ANKETA (
  ANKETA_ID         INTEGER NOT NULL,
  PATHIENTID        INTEGER,
  YEARS_OLD         INTEGER,
  SEX               VARCHAR(1),
  TALIA             FLOAT,
  PATHEIGHT         FLOAT,
  PATWEIGHT         FLOAT,
  BLOODPRESURE      VARCHAR(25),
  HOLESTEROL        VARCHAR(50),
  HDL               VARCHAR(50),
  TRIGLICERIDI      VARCHAR(50),
  BLOODSUGAR        VARCHAR(50),
  SMOKER            INTEGER,
  BADLIFE           INTEGER,
  DIABETPREGNANT    INTEGER,
  PLODOVER4         INTEGER,
  POLIKISTOZA       INTEGER,
  POLIPOZA          INTEGER,
  KRON              INTEGER,
  ULZEROZENKOLIT    INTEGER,
  ALCOHOL           INTEGER,
  DIABET            INTEGER,
  HORMONZAMEST      INTEGER,
  DISPLAZBREST      INTEGER,
  SECRETONBREST     INTEGER,
  PRIVATEANAMNEZIS  VARCHAR(500),
  FAMDIABET         INTEGER,
  FAMHERTILLNES     INTEGER,
  FAMCANCERCHERV    INTEGER,
  FAMCANCERPROSTAT  INTEGER,
  FAMCANCERBREST    INTEGER,
  FAMCANCERMATOCH   INTEGER,
  FAMCANCEROTHER    INTEGER,
  FAMILYANAMNEZIS   VARCHAR(500),
  NUMCIGAR          INTEGER,
  HYPERTONIA        INTEGER,
  BLPRES_DIAST      INTEGER,
  BODYMI            VARCHAR(20),
  CENTRAL_FAT       INTEGER,
  LDL               INTEGER,
  VLDL              INTEGER,
  NO_FAMANAM        INTEGER,
  NO_PERSANAM       INTEGER,
  COLORECT_CARC     INTEGER,
  DIABET_TYPE2      INTEGER,
  HAVE_HYPERTONY    INTEGER,
  BLOOD_SECRETION   INTEGER,
  KARDNUM           INTEGER,
  FULLFILLED        INTEGER,
  CONSTRAINT PK_ANKETA PRIMARY KEY (ANKETA_ID),
  CONSTRAINT UQ_ANKETA_KARDNUM UNIQUE (PATHIENTID, KARDNUM)
);
CREATE GENERATOR GEN_ANKETA_ID;
SET TERM ^ ;
CREATE TRIGGER ANKETA_BI FOR ANKETA ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.ANKETA_ID IS NULL OR NEW.ANKETA_ID = 0) THEN
    NEW.ANKETA_ID = GEN_ID(GEN_ANKETA_ID, 1);
END^
SET TERM ; ^

-- Examinations of the practice's patients made by specialists, as fetched
-- from the maker's web service; a row is identified for updates by
-- PATIENT_ID, WHO_SEND_UIN and OBSERV_DATA together. The generator and
-- trigger have the names the documents-database upgrade gives them when it
-- has to create this table itself.
CREATE TABLE AMBLFROMSIMP (
  AMBL_ID       INTEGER NOT NULL,
  PATIENT_ID    INTEGER,
  WHO_SEND_UIN  VARCHAR(10),
  CODE_SPEC     VARCHAR(2),
  OBSERV_DATA   DATE,
  LEAD_MKB      VARCHAR(10),
  ATTEND_MKB_1  VARCHAR(10),
  ATTEND_MKB_2  VARCHAR(10),
  ATTEND_MKB_3  VARCHAR(10),
  ATTEND_MKB_4  VARCHAR(10),
  ANAMNEZA      VARCHAR(348),
  REAL_CONDIT   VARCHAR(348),
  OBSERV_DESCR  VARCHAR(348),
  TERAPY        VARCHAR(348),
  CONSTRAINT PK_AMBLFROMSIMP PRIMARY KEY (AMBL_ID)
);
CREATE GENERATOR GEN_AMBLFROMSIMP;
SET TERM ^ ;
CREATE TRIGGER AMBLFROMSIMPTRIG FOR AMBLFROMSIMP ACTIVE BEFORE INSERT POSITION 0 AS
BEGIN
  IF (NEW.AMBL_ID IS NULL OR NEW.AMBL_ID = 0) THEN
    NEW.AMBL_ID = GEN_ID(GEN_AMBLFROMSIMP, 1);
END^
SET TERM ; ^
