ALTER TABLE "visits" ADD COLUMN "requested_tests" TEXT NOT NULL DEFAULT '[]';
