-- Defaults drawing from sequences the target lacks: on a column that stays, on a new column,
-- on a new table, one in a new schema, and in the old text form that links no sequence (a
-- new column's default is computed for the rows already there, so its sequence must exist).
create schema numbering;
create sequence public.voucher_no_seq start 100;
create sequence numbering.line_no;
create sequence public.batch_seq;
create sequence public.ref_seq;
create table public.voucher(id integer not null primary key,
                            no integer default nextval('public.voucher_no_seq'),
                            note text,
                            line integer default nextval('numbering.line_no'),
                            ref bigint default nextval(('public.ref_seq'::text)::regclass));
create table public.batch(id bigint not null default nextval('public.batch_seq') primary key,
                          voucher integer default nextval('numbering.line_no'));
