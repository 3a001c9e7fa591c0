create sequence public.s as smallint minvalue 10 maxvalue 1000;
